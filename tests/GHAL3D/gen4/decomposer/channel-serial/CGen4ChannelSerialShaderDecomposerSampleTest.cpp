// Tests of the family-7 sample instruction (slot 81) and sampling in eight-channel halves
// (slot 83): their sequences, the values each sampler message sends per channel and the
// destination values after the write-back, checked on the LIR evaluator with a texture
// function, the chroma-key kill, the rejections and every allocation failure.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/decomposer/channel-serial/CGen4ChannelSerialShaderDecomposer.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRInstructionList.h"
#include "GHAL3D/gen4/lir/core/CGen4ShaderSymbolTable.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CSSampleInstruction.h"
#include "support/AllocFailure.h"
#include "support/lir/ChannelSerialScene.h"
#include "support/lir/LIRDump.h"
#include "support/shader/ShaderIRBuilder.h"

using namespace GHAL3D;
using lirtest::EPixelShape;
namespace ir = gfxtest::ir;

namespace
{
typedef lirtest::CLIREvaluator::SSampleCall SCall;

// Returns the bit pattern of a float, because the texture function hands back raw 32-bit words.
// Copying the bytes with memcpy avoids reading a float object through an integer pointer, which
// the language does not allow.
uint32_t Bits(float f)
{
    uint32_t u = 0;
    std::memcpy(&u, &f, sizeof(u));
    return u;
}

// Selects the handler a scene runs: SAMPLE calls the slot 81 method and HALVES the slot 83 method.
// The value also decides how PixelOf maps a message to pixels.
enum ESlot
{
    SAMPLE,
    HALVES,
};

// One sample instruction and the state its scene gives it.
struct SSetup
{
    // The defaults describe a plain instruction that slot 81 accepts: opcode 107 on a type 4
    // resource with all four channels written. Slot 83 rejects the same defaults unless chromaKey
    // is set.
    unsigned int opcode = 107;
    // The resource type as the case names use it: 2 is 1-D, 3 a 1-D array, 4 is 2-D, 5 a 2-D
    // array, 6 is 3-D and 7 a cube map. Type 1 takes a single coordinate and no texel offsets. The
    // rejection test expects 0 and 8 to be refused.
    unsigned int type = 4;
    EPixelShape shape = EPixelShape::SIMD16;
    bool negate = false;
    uint32_t mask = 0xF;
    // Two bits per result channel, lowest bits first. 0x1E is 00 01 11 10 from w down to x, so x
    // reads 2 (z), y reads 3 (w), z reads 1 (y) and w reads 0 (x). No channel keeps its place, so
    // a write-back that ignored the swizzle would show up in all four.
    uint32_t swizzle = 0x1E; // x <- z, y <- w, z <- y, w <- x
    bool saturate = false;
    bool predicated = false;
    bool chromaKey = false;
    unsigned int chromaMode = 0;
    bool forceSample = false;
    bool clampWorkaround = false;
    bool oneDimensionalWorkaround = false;
    // The scene constructor takes the family as its own argument and does not read this field, so
    // a test that sets it must also pass it on, as in SScene(c.family, c).
    unsigned int family = 7;
};

// The two numbers differ so that Texel can merge them into one recognisable value, 9 * 100 + 3 =
// 903. A message with the two indices swapped would return 309. Changing either constant means
// changing the literal 903 in the expectations too.
constexpr unsigned int kResource = 9;
constexpr unsigned int kSampler = 3;

// Builds the one instruction under test. Sources 0 to 4 are the coordinates, the resource with the
// result swizzle, the sampler, the negated register 3 and register 4. All five are present for
// every opcode, including those whose message uses fewer.
CShaderInstruction Instruction(const SSetup& c)
{
    ir::SOperand coordinate = ir::R(0);
    if (c.negate)
    {
        coordinate = coordinate.Neg();
    }
    ir::SDestination d = ir::DR(1, c.mask);
    if (c.saturate)
    {
        d = d.Saturate();
    }
    ir::CIns ins =
        ir::Op(static_cast<SHADER_OPCODE>(c.opcode), {d},
               {coordinate, ir::Resource(kResource).Swizzle(c.swizzle),
                ir::Register(SHADER_REGISTER_FILE_SAMPLER, kSampler), ir::R(3).Neg(), ir::R(4)});
    // Three different nonzero offsets, so that the value test can tell which axes a message
    // carries. An axis the resource type does not have must arrive as 0.
    ins.TexelOffsets(1, -2, 3);
    if (c.predicated)
    {
        ins.Predicate(ir::Pred(0));
    }
    return ins.Get();
}

// One decomposer scene with its instruction. The constructor registers the resource type, the
// sampler state and the workaround bits before anything runs, since these are not part of the
// instruction. Run always hands over the scene's single list, so a test that needs a fresh
// sequence builds a fresh scene.
struct SScene
{
    lirtest::SChannelSerialScene s;
    CShaderInstruction in;
    SScene(unsigned int family, const SSetup& c)
        : s(family, {c.shape, 8, 8, 8, {}}), in(Instruction(c))
    {
        s.owner.ResourceType(kResource, c.type);
        s.owner.Sampler(kSampler, {false, 0, c.chromaKey, c.chromaMode, c.forceSample});
        if (c.clampWorkaround)
        {
            s.ghal.Set(22, 0x01);
        }
        if (c.oneDimensionalWorkaround)
        {
            s.ghal.Set(19, 0x04);
        }
    }
    // Calls the handler directly, without any dispatch by opcode, so a test can also give a slot
    // an opcode it must refuse. The tests expect 1 on success, 2 on a rejection and 8 on an
    // allocation failure.
    RETVAL Run(ESlot slot)
    {
        return slot == SAMPLE ? s.cs->DecomposeSampleInstruction(in, s.g.list.get())
                              : s.cs->DecomposeSampleInstructionSIMD8(in, s.g.list.get());
    }
};

// The inputs of pixel x: source 0 (coordinates, index, w), source 3 (negated in the IR) and
// source 4, and the old destination.
gfxtest::SEvalVec4 Source0(unsigned int x)
{
    // Each component changes with the pixel, so a value taken from the wrong channel or pass is
    // noticed. z is 600 at every third pixel to exceed the 511 index limit, and w is at least 2,
    // which keeps its reciprocal finite. Pixel 0 is (0.5, -1, 600, 2) and pixel 1 is (1.5, -1.25,
    // 1.75, 3).
    return gfxtest::SEvalVec4::Floats(0.5f + float(x), -1.0f - 0.25f * float(x),
                                      x % 3 == 0 ? 600.0f : 0.75f + float(x), 2.0f + float(x));
}
gfxtest::SEvalVec4 Source3(unsigned int x)
{
    return gfxtest::SEvalVec4::Floats(3.0f + float(x), 0, 0, 0);
}
gfxtest::SEvalVec4 Source4(unsigned int x)
{
    return gfxtest::SEvalVec4::Floats(-1.0f - float(x), 0, 0, 0);
}
// The destination before the run. The four values differ from each other and from 903, so a
// channel that should have been left alone can be recognised by its own old value.
const float kOld[4] = {9, 8, 7, 6};

// The texel: the first two payload values, the last one, and the message's own numbers;
// chroma keyed where the first payload value is above 6.
std::array<uint32_t, 5> Texel(const SCall& call, unsigned int c)
{
    // The last operand is returned because its position varies with the message form, and it often
    // holds the bias, LOD or reference. With a single operand the last is also the first and the
    // second word falls back to 0: a payload of {0.5} gives 0.5, 0, 0.5, 903.
    const unsigned int last = static_cast<unsigned int>(call.payload.size()) - 1;
    return {Bits(call.Value(0, c)), Bits(call.payload.size() > 1 ? call.Value(1, c) : 0.0f),
            Bits(call.Value(last, c)), Bits(float(call.resource * 100 + call.sampler)),
            call.Value(0, c) > 6.0f ? 1u : 0u};
}

// The state of one execution: the evaluator, which is sized to the channels of one message, and
// one set of shader registers per pixel. Evaluate fills both, and the test then reads calls, masks
// and registers from them.
struct SRun
{
    lirtest::CLIREvaluator e;
    std::vector<gfxtest::CShaderEvaluator> pixels;
    explicit SRun(unsigned int size) : e(size) {}
};

// Decomposes, builds and runs the scene with the pixel inputs above (predicate components
// from `predicate`); the header's pixel mask starts all set.
void Evaluate(SScene& sc, ESlot slot, SRun& r,
              const std::function<bool(unsigned int, unsigned int)>& predicate = nullptr,
              const lirtest::CLIREvaluator::CTextureFunction& texture = Texel)
{
    // This is a void function because the ASSERT macros return from it on failure. That return
    // ends only this helper, so each caller has to check HasFatalFailure before it uses the run.
    ASSERT_EQ(sc.Run(slot), 1u) << lirtest::DumpList(*sc.s.g.list.get());
    lirtest::SChannelSerialScene& s = sc.s;
    // Sized for all pixels of all passes before the pixels are bound to the evaluator. Resizing
    // the vector after that could move its elements.
    r.pixels.resize(s.b.Pixels());
    for (unsigned int x = 0; x < r.pixels.size(); ++x)
    {
        r.pixels[x].SetTemporary(0, Source0(x));
        r.pixels[x].SetTemporary(3, Source3(x));
        r.pixels[x].SetTemporary(4, Source4(x));
        r.pixels[x].SetTemporary(1, gfxtest::SEvalVec4::Floats(kOld[0], kOld[1], kOld[2], kOld[3]));
        // Without a predicate function no predicate register is set, which suits instructions that
        // carry no predicate. With one, a true component becomes -1, all bits set, and a false one
        // becomes 0.
        if (predicate)
        {
            r.pixels[x].SetPredicate(
                gfxtest::SEvalVec4::Ints(predicate(x, 0) ? -1 : 0, predicate(x, 1) ? -1 : 0,
                                         predicate(x, 2) ? -1 : 0, predicate(x, 3) ? -1 : 0));
        }
    }
    s.g.Build();
    ASSERT_EQ(s.g.result, 1u);
    s.b.Bind(s.b.Pointers(r.pixels), r.e);
    const CGen4PixelShaderSymbolTable& t = *s.b.Table();
    // Each pass has its own header register, so the mask is written once per pass. 0xFFFF covers
    // sixteen channels. The chroma-key kill clears bits in it, so it must start full for the
    // surviving pixels to be readable afterwards.
    for (unsigned int p = 0; p < s.b.Passes(); ++p)
    {
        lirtest::CLIREvaluator::CRegister header{};
        header[0] = 0xFFFF;
        r.e.SetRegister(t.PayloadR0(p), header);
    }
    r.e.SetTextureFunction(texture);
    ASSERT_TRUE(r.e.Run(*s.g.graph)) << r.e.Error() << "\n" << lirtest::DumpList(*s.g.list.get());
}

// The pixel channel c of call k stands for: slot 81 sends pass k; the halves send half
// k / P (outer) of pass k % P.
unsigned int PixelOf(const lirtest::SChannelSerialScene& s, ESlot slot, unsigned int k,
                     unsigned int c)
{
    // In the halves all passes send their first half before any pass sends its second. With two
    // passes of sixteen channels, message 3 is the second half of pass 1, so its channel 2 is
    // pixel 1 * 16 + 1 * 8 + 2 = 26. Under slot 81, message 1 channel 2 is simply pixel 18.
    const unsigned int passes = s.b.Passes();
    const unsigned int size = s.b.ExecutionSize();
    if (slot == SAMPLE)
    {
        return k * size + c;
    }
    return (k % passes) * size + (k / passes) * 8 + c;
}

float Recip(float w)
{
    return 1.0f / w;
}

// A case of the table: the message and, per pixel, the values it sends (the address operands
// as the message applies their marks).
struct SValueCase
{
    const char* name;
    ESlot slot;
    SSetup setup;
    // The opcode that the evaluator must record for the message.
    unsigned int csil;
    // Which of the three texel offsets the message must carry; the others are expected as 0.
    std::array<bool, 3> offsets;
    // The expected operands of one pixel in slot order. The size of the vector is checked as well,
    // so unused slots that the message fills with zero must be listed as 0.
    std::function<std::vector<float>(unsigned int x)> payload;
};

// Builds the table once per pixel shape. The setups are changed step by step and copied into the
// table at each push, so a field keeps its value until a later line resets it: moving or removing
// a case can alter the ones after it. The payload functions capture by value because they outlive
// this function's locals.
std::vector<SValueCase> ValueCases()
{
    auto a = [](unsigned int x) { return Source0(x).F(0); };
    auto b = [](unsigned int x) { return Source0(x).F(1); };
    auto c = [](unsigned int x) { return Source0(x).F(2); };
    auto w = [](unsigned int x) { return Source0(x).F(3); };
    // The value of source 3 with its negation applied, -3 at pixel 0. Where a case expects -ref(x)
    // instead, the message carries the register's own value, +3 at pixel 0.
    auto ref = [](unsigned int x) { return -Source3(x).F(0); }; // IR source 3 is negated
    auto s4 = [](unsigned int x) { return Source4(x).F(0); };
    std::vector<SValueCase> cases;
    for (EPixelShape shape : {EPixelShape::SIMD8, EPixelShape::SIMD16, EPixelShape::SIMD32})
    {
        SSetup s;
        s.shape = shape;
        s.opcode = 107;
        s.type = 4;
        cases.push_back({"107 2-D", SAMPLE, s, 143, {true, true, false}, [=](unsigned int x) {
                             return std::vector<float>{a(x), b(x)};
                         }});
        // w is negated with the rest of source 0 before the reciprocal is taken, and the
        // coordinate's own negation comes on top, so the signs cancel. At pixel 0, r is 1 / -2 =
        // -0.5, and the operands are -(0.5 * -0.5) = 0.25 and -(-1 * -0.5) = -0.5.
        s.negate = true;
        s.opcode = 111;
        cases.push_back({"111 2-D negated, projective",
                         SAMPLE,
                         s,
                         143,
                         {true, true, false},
                         [=](unsigned int x)
                         {
                             const float r = Recip(-w(x));
                             return std::vector<float>{-(a(x) * r), -(b(x) * r)};
                         }});
        // The 1-D form fills the unused second and third slots with 0 and sends w twice, in the
        // fourth slot and as the last operand. Pixel 0 sends 0.5, 0, 0, 2, 2.
        s.negate = false;
        s.opcode = 108;
        s.type = 2;
        cases.push_back({"108 1-D: bias in slot 3 and again",
                         SAMPLE,
                         s,
                         152,
                         {true, false, false},
                         [=](unsigned int x) {
                             return std::vector<float>{a(x), 0, 0, w(x), w(x)};
                         }});
        // With the forced sample, opcode 108 loses its bias and becomes a message with one
        // coordinate and another opcode, 142 instead of 152. The case for 117 further down shows
        // that the projective bias form is not changed this way.
        s.forceSample = true;
        cases.push_back({"108 forced to a plain sample",
                         SAMPLE,
                         s,
                         142,
                         {true, false, false},
                         [=](unsigned int x) { return std::vector<float>{a(x)}; }});
        // With the clamp workaround the array index is limited to 511 before it is sent: 600 at
        // pixel 0 becomes 511, while 1.75 at pixel 1 stays. The next case repeats the setup
        // without the workaround and expects 600 to pass through.
        s.forceSample = false;
        s.opcode = 112;
        s.type = 5;
        s.clampWorkaround = true;
        cases.push_back(
            {"112 2-D array, clamped index",
             SAMPLE,
             s,
             153,
             {true, true, false},
             [=](unsigned int x) {
                 return std::vector<float>{a(x), b(x), std::fmin(c(x), 511.0f), 0, ref(x)};
             }});
        s.clampWorkaround = false;
        cases.push_back({"112 2-D array, index as loaded",
                         SAMPLE,
                         s,
                         153,
                         {true, true, false},
                         [=](unsigned int x) {
                             return std::vector<float>{a(x), b(x), c(x), 0, ref(x)};
                         }});
        // All three coordinates are divided by w, and the fourth slot carries the reciprocal
        // itself. The last operand, from source 3, is not divided. Pixel 0 sends 0.25, -0.5, 300,
        // 0.5, 3.
        s.opcode = 117;
        s.type = 6;
        cases.push_back({"117 3-D projective bias",
                         SAMPLE,
                         s,
                         152,
                         {true, true, true},
                         [=](unsigned int x)
                         {
                             const float r = Recip(w(x));
                             return std::vector<float>{a(x) * r, b(x) * r, c(x) * r, r, -ref(x)};
                         }});
        // Here the last operand is a reference and is divided along with the coordinate, unlike
        // the bias of 117. Pixel 0 sends 0.25, 0, 0, 0.5 and -3 * 0.5 = -1.5.
        s.opcode = 116;
        s.type = 1;
        cases.push_back({"116 type 1: one slot, no offsets",
                         SAMPLE,
                         s,
                         153,
                         {false, false, false},
                         [=](unsigned int x)
                         {
                             const float r = Recip(w(x));
                             return std::vector<float>{a(x) * r, 0, 0, r, ref(x) * r};
                         }});
        // In the six-operand form the reference precedes the LOD, and w appears both in the fourth
        // slot and as the LOD at the end. Pixel 0 sends 0.5, -1, 0, 2, -3, 2.
        s.opcode = 115;
        s.type = 4;
        cases.push_back(
            {"115 2-D halves", HALVES, s, 156, {true, true, false}, [=](unsigned int x) {
                 return std::vector<float>{a(x), b(x), 0, w(x), ref(x), w(x)};
             }});
        // The array index moves from the third slot, where slot 81 puts it, to the fourth, and the
        // third becomes 0. Since the LOD is a constant 0, the last operand is 0 too. Pixel 0 sends
        // 0.5, -1, 0, 511, -3, 0.
        s.opcode = 113;
        s.type = 5;
        s.clampWorkaround = true;
        cases.push_back(
            {"113 2-D array halves: index last, zero LOD",
             HALVES,
             s,
             156,
             {true, true, false},
             [=](unsigned int x)
             { return std::vector<float>{a(x), b(x), 0, std::fmin(c(x), 511.0f), ref(x), 0}; }});
        // For a 1-D array the index is the second source component. It travels in the fourth slot,
        // the second slot is 0 and the third holds w. Pixel 0 sends 0.5, 0, 2, -1, -3, 2.
        s.clampWorkaround = false;
        s.opcode = 114;
        s.type = 3;
        cases.push_back(
            {"114 1-D array halves", HALVES, s, 155, {true, false, false}, [=](unsigned int x) {
                 return std::vector<float>{a(x), 0, w(x), b(x), ref(x), w(x)};
             }});
        // The reference of this opcode is source 4, divided by w, and source 3 follows undivided.
        // Pixel 0 sends 0.25, -0.5, 0, 0.5, -1 * 0.5 = -0.5 and 3.
        s.opcode = 119;
        s.type = 4;
        cases.push_back({"119 2-D projective halves",
                         HALVES,
                         s,
                         155,
                         {true, true, false},
                         [=](unsigned int x)
                         {
                             const float r = Recip(w(x));
                             return std::vector<float>{a(x) * r, b(x) * r,  0,
                                                       r,        s4(x) * r, -ref(x)};
                         }});
        // Opcode 107 reaches the halves only with a chroma key. Neither the coordinates nor the
        // payload length differ from a plain 3-D sample.
        s.opcode = 107;
        s.type = 6;
        s.chromaKey = true;
        cases.push_back(
            {"107 3-D chroma key", HALVES, s, 151, {true, true, true}, [=](unsigned int x) {
                 return std::vector<float>{a(x), b(x), c(x)};
             }});

        // Cube maps: the face coordinates; w divides only a reference.
        auto face = [=](unsigned int x, float v)
        {
            // A cube coordinate is scaled by the reciprocal of the largest magnitude among the
            // three. At pixel 1 the source is (1.5, -1.25, 1.75), so each component is multiplied
            // by 1 / 1.75 and the largest becomes 1.
            const float m = std::fmax(std::fabs(a(x)), std::fmax(std::fabs(b(x)), std::fabs(c(x))));
            return v * (1.0f / m);
        };
        // The cube cases start from fresh defaults, so the chroma key and type left in the other
        // setup do not reach them. A projective cube sample divides no coordinate, since scaling
        // by the largest magnitude already cancels any common positive factor.
        SSetup k;
        k.shape = shape;
        k.type = 7;
        k.opcode = 111;
        cases.push_back({"111 cube: nothing divided",
                         SAMPLE,
                         k,
                         144,
                         {false, false, false},
                         [=](unsigned int x) {
                             return std::vector<float>{face(x, a(x)), face(x, b(x)), face(x, c(x))};
                         }});
        k.opcode = 116;
        cases.push_back({"116 cube: the reference divided",
                         SAMPLE,
                         k,
                         153,
                         {false, false, false},
                         [=](unsigned int x)
                         {
                             const float r = Recip(w(x));
                             return std::vector<float>{face(x, a(x)), face(x, b(x)), face(x, c(x)),
                                                       r, ref(x) * r};
                         }});
        // Source 4 is the divided reference again, as in 119, while the face coordinates are left
        // undivided. The fourth slot still carries the reciprocal of w.
        k.opcode = 120;
        cases.push_back({"120 cube halves: the reference divided",
                         HALVES,
                         k,
                         156,
                         {false, false, false},
                         [=](unsigned int x)
                         {
                             const float r = Recip(w(x));
                             return std::vector<float>{face(x, a(x)), face(x, b(x)),
                                                       face(x, c(x)), r,
                                                       s4(x) * r,     -ref(x)};
                         }});
        // On an array the projective division covers x and y only. The index is clamped but keeps
        // its scale, so pixel 0 sends 0.25, -0.5, 511, 0.5 and not 300 in the third slot.
        k.opcode = 111;
        k.type = 5;
        k.clampWorkaround = true;
        cases.push_back(
            {"111 2-D array: the index clamped, not divided",
             SAMPLE,
             k,
             145,
             {true, true, false},
             [=](unsigned int x)
             {
                 const float r = Recip(w(x));
                 return std::vector<float>{a(x) * r, b(x) * r, std::fmin(c(x), 511.0f), r};
             }});
        k.opcode = 117;
        k.type = 4;
        k.clampWorkaround = false;
        k.forceSample = true;
        cases.push_back({"117 with the forced sample keeps its bias",
                         SAMPLE,
                         k,
                         152,
                         {true, true, false},
                         [=](unsigned int x)
                         {
                             const float r = Recip(w(x));
                             return std::vector<float>{a(x) * r, b(x) * r, 0, r, -ref(x)};
                         }});

        // The base body of families 3, 4 and 6.
        SSetup base;
        // Family 4 stands for the base body here. Its messages carry no zero padding between the
        // coordinates and the remaining operands, so the payloads are shorter than those of family
        // 7 for the same opcode.
        base.shape = shape;
        base.family = 4;
        base.opcode = 107;
        cases.push_back(
            {"base 107 2-D", SAMPLE, base, 108, {true, true, false}, [=](unsigned int x) {
                 return std::vector<float>{a(x), b(x)};
             }});
        // This workaround adds a second coordinate of 0.5 to a 1-D message, so the bias moves to
        // the third operand. Pixel 0 sends -0.5, 0.5, 2.
        base.opcode = 108;
        base.type = 2;
        base.negate = true;
        base.oneDimensionalWorkaround = true;
        cases.push_back({"base 108 1-D, constant second coordinate",
                         SAMPLE,
                         base,
                         111,
                         {true, false, false},
                         [=](unsigned int x) {
                             return std::vector<float>{-a(x), 0.5f, w(x)};
                         }});
        // The base body divides every coordinate by w, the array index included: 600 at pixel 0
        // becomes 300. The family-7 case above expects the index undivided.
        base.negate = false;
        base.oneDimensionalWorkaround = false;
        base.opcode = 111;
        base.type = 5;
        cases.push_back({"base 111 2-D array: the index divided too",
                         SAMPLE,
                         base,
                         109,
                         {true, true, false},
                         [=](unsigned int x)
                         {
                             const float r = Recip(w(x));
                             return std::vector<float>{a(x) * r, b(x) * r, c(x) * r};
                         }});
        // The reference follows directly after the three coordinates and is divided like them.
        // Pixel 0 sends 0.25, -0.5, 300, -1.5.
        base.opcode = 116;
        base.type = 6;
        cases.push_back({"base 116 3-D projective compare",
                         SAMPLE,
                         base,
                         120,
                         {true, true, true},
                         [=](unsigned int x)
                         {
                             const float r = Recip(w(x));
                             return std::vector<float>{a(x) * r, b(x) * r, c(x) * r, ref(x) * r};
                         }});
        base.opcode = 117;
        base.type = 4;
        cases.push_back({"base 117 2-D projective bias",
                         SAMPLE,
                         base,
                         111,
                         {true, true, false},
                         [=](unsigned int x)
                         {
                             const float r = Recip(w(x));
                             return std::vector<float>{a(x) * r, b(x) * r, -ref(x)};
                         }});
        // The base halves put the LOD before the reference, the reverse of family 7. Pixel 0 sends
        // 0.5, -1, 2, -3.
        base.opcode = 115;
        cases.push_back(
            {"base 115 2-D halves", HALVES, base, 124, {true, true, false}, [=](unsigned int x) {
                 return std::vector<float>{a(x), b(x), w(x), ref(x)};
             }});
        // The LOD is the constant 0 ahead of the reference, and the third coordinate is 600 at
        // pixel 0, because a 3-D coordinate is not an array index and is not clamped.
        base.opcode = 113;
        base.type = 6;
        cases.push_back(
            {"base 113 3-D halves", HALVES, base, 125, {true, true, true}, [=](unsigned int x) {
                 return std::vector<float>{a(x), b(x), c(x), 0, ref(x)};
             }});
        // Both the coordinate and the index are divided. Source 3 comes before the divided
        // reference from source 4, so pixel 0 sends 0.25, -0.5, 3, -0.5.
        base.opcode = 119;
        base.type = 3;
        cases.push_back({"base 119 1-D array halves",
                         HALVES,
                         base,
                         122,
                         {true, false, false},
                         [=](unsigned int x)
                         {
                             const float r = Recip(w(x));
                             return std::vector<float>{a(x) * r, b(x) * r, -ref(x), s4(x) * r};
                         }});
        base.opcode = 111;
        base.type = 4;
        base.chromaKey = true;
        cases.push_back({"base 111 2-D chroma key halves",
                         HALVES,
                         base,
                         127,
                         {true, true, false},
                         [=](unsigned int x)
                         {
                             const float r = Recip(w(x));
                             return std::vector<float>{a(x) * r, b(x) * r};
                         }});
    }
    return cases;
}

// Every message's payload per channel and the destination after the write-back.
TEST(CGen4ChannelSerialSample, MessagesAndDestinationByValue)
{
    for (const SValueCase& vc : ValueCases())
    {
        SCOPED_TRACE(testing::Message() << vc.name << ", " << int(vc.setup.shape));
        SScene sc(vc.setup.family, vc.setup);
        SRun r(sc.s.b.ExecutionSize());
        Evaluate(sc, vc.slot, r);
        // A failed assertion inside Evaluate leaves the run incomplete, so the remaining cases are
        // abandoned rather than checked against missing calls.
        if (HasFatalFailure())
        {
            return;
        }
        const lirtest::SChannelSerialScene& s = sc.s;
        const unsigned int halves = vc.slot == HALVES ? s.R() : 1;
        // Slot 81 sends one message per pass. The halves send one or two, depending on the scene's
        // shape, and a count of 0 stands for a single one. This has to be an assertion, since
        // PixelOf would otherwise produce indices beyond the pixels for surplus messages.
        ASSERT_EQ(r.e.SampleCalls().size(), s.b.Passes() * (halves == 0 ? 1 : halves));
        std::vector<std::array<float, 4>> returned(s.b.Pixels());
        for (unsigned int k = 0; k < r.e.SampleCalls().size(); ++k)
        {
            const SCall& call = r.e.SampleCalls()[k];
            EXPECT_EQ(call.opcode, vc.csil);
            EXPECT_EQ(call.resource, kResource);
            EXPECT_EQ(call.sampler, kSampler);
            EXPECT_EQ(call.offsets[0], vc.offsets[0] ? 1 : 0);
            EXPECT_EQ(call.offsets[1], vc.offsets[1] ? -2 : 0);
            EXPECT_EQ(call.offsets[2], vc.offsets[2] ? 3 : 0);
            // Since all first halves are sent first, the second-half mark is due exactly from
            // message number Passes() on. At slot 81 it must never be set.
            EXPECT_EQ(call.secondHalf, vc.slot == HALVES && k >= s.b.Passes());
            for (unsigned int ch = 0; ch < call.executionSize; ++ch)
            {
                const unsigned int x = PixelOf(s, vc.slot, k, ch);
                const std::vector<float> expected = vc.payload(x);
                ASSERT_EQ(call.payload.size(), expected.size());
                for (unsigned int i = 0; i < expected.size(); ++i)
                {
                    EXPECT_FLOAT_EQ(call.Value(i, ch), expected[i])
                        << "pixel " << x << " operand " << i;
                }
                // Rebuilds what Texel returned from the expected operands rather than from the
                // recorded ones, so the destination check below does not depend on the message
                // check above.
                returned[x] = {expected[0], expected.size() > 1 ? expected[1] : 0.0f,
                               expected.back(), 903.0f};
            }
        }
        for (unsigned int x = 0; x < s.b.Pixels(); ++x)
        {
            const gfxtest::SEvalVec4 d = s.b.Temporary(r.e, 1, x);
            // Applies the swizzle 0x1E to the texel: x takes the last operand, y takes 903, z the
            // second operand and w the first. For the plain 2-D case at pixel 0 that is (-1, 903,
            // -1, 0.5).
            const float want[4] = {returned[x][2], returned[x][3], returned[x][1], returned[x][0]};
            for (unsigned int ch = 0; ch < 4; ++ch)
            {
                EXPECT_FLOAT_EQ(d.F(ch), want[ch]) << "pixel " << x << " channel " << ch;
            }
        }
    }
}

// A predicated cube-map sample writing w keeps the old w where the predicate is off: the
// cube step's scratch is not the destination.
TEST(CGen4ChannelSerialSample, PredicatedCubeSampleKeepsTheOldW)
{
    // Steps 0 and 1 run both slots on family 7, steps 2 and 3 on family 4.
    for (unsigned int step = 0; step < 4; ++step)
    {
        const ESlot slot = step % 2 == 0 ? SAMPLE : HALVES;
        SCOPED_TRACE(testing::Message() << "slot " << int(slot) << " step " << step);
        SSetup c;
        c.family = step < 2 ? 7 : 4;
        c.type = 7;
        c.opcode = slot == SAMPLE ? 107 : 115;
        c.predicated = true;
        // 0x9 writes x and w only, and the swizzle 0xE4 is the identity, so texel channel 0 lands
        // in x and 903 in w. y and z must keep 8 and 7 whatever the predicate says.
        c.mask = 0x9;
        c.swizzle = 0xE4;
        SScene sc(c.family, c);
        SRun r(sc.s.b.ExecutionSize());
        // The predicate alternates by pixel and by channel, so x is written on even pixels and w
        // on odd ones. Every pixel therefore has one written and one preserved channel to compare.
        Evaluate(sc, slot, r, [](unsigned int x, unsigned int ch) { return (x + ch) % 2 == 0; });
        ASSERT_FALSE(HasFatalFailure());
        for (unsigned int x = 0; x < sc.s.b.Pixels(); ++x)
        {
            const gfxtest::SEvalVec4 d = sc.s.b.Temporary(r.e, 1, x);
            const gfxtest::SEvalVec4 in = Source0(x);
            const float m =
                std::fmax(std::fabs(in.F(0)), std::fmax(std::fabs(in.F(1)), std::fabs(in.F(2))));
            // x: the face coordinate where channel 0's predicate holds; w: 903 or the old w.
            EXPECT_FLOAT_EQ(d.F(0), x % 2 == 0 ? in.F(0) * (1.0f / m) : kOld[0]) << x;
            EXPECT_EQ(d.F(1), kOld[1]) << x;
            EXPECT_EQ(d.F(2), kOld[2]) << x;
            EXPECT_EQ(d.F(3), (x + 3) % 2 == 0 ? 903.0f : kOld[3]) << x;
        }
    }
}

// With the chroma key, slot 81 hands the instruction to slot 83; the kill removes the pixels
// whose texel the sampler keyed (mode 0) or did not key (mode 1).
TEST(CGen4ChannelSerialSample, ChromaKeyKill)
{
    // Limited to the shapes with one pass: only the header of pass 0 is read below, and with 32
    // pixels the shift that builds the full mask would be undefined.
    for (EPixelShape shape : {EPixelShape::SIMD8, EPixelShape::SIMD16})
    {
        for (unsigned int step = 0; step < 4; ++step)
        {
            const unsigned int mode = step % 2;
            SSetup c;
            c.family = step < 2 ? 7 : 4;
            SCOPED_TRACE(testing::Message()
                         << int(shape) << " mode " << mode << " family " << c.family);
            c.shape = shape;
            c.chromaKey = true;
            c.chromaMode = mode;
            SScene a(c.family, c);
            SScene b(c.family, c);
            // The two slots must give the same result and the same instruction text, which is how
            // the hand-over is observed. The scenes are separate so that neither list contains the
            // other's instructions.
            EXPECT_EQ(a.Run(SAMPLE), b.Run(HALVES));
            EXPECT_EQ(lirtest::DumpList(*a.s.g.list.get()), lirtest::DumpList(*b.s.g.list.get()));
            SRun r(a.s.b.ExecutionSize());
            // Evaluate decomposes the instruction itself, so it needs a scene whose list is still
            // empty.
            SScene sc(c.family, c);
            Evaluate(sc, SAMPLE, r);
            ASSERT_FALSE(HasFatalFailure());
            uint32_t keyed = 0;
            for (unsigned int x = 0; x < sc.s.b.Pixels(); ++x)
            {
                // Uses the same threshold as Texel. x is 0.5 + pixel, so pixels 6 and up are
                // keyed: 0xC0 at eight pixels and 0xFFC0 at sixteen.
                keyed |= Source0(x).F(0) > 6.0f ? 1u << x : 0;
            }
            const uint32_t all = (1u << sc.s.b.Pixels()) - 1;
            // At eight pixels mode 0 leaves 0x3F and mode 1 leaves 0xC0. The header starts as
            // 0xFFFF, so the upper bits that stand for no pixel are masked off before the
            // comparison.
            const uint32_t kept = mode == 0 ? all & ~keyed : keyed;
            EXPECT_EQ(r.e.PixelMask(sc.s.b.Table()->PayloadR0(0)) & all, kept);
        }
    }
}

// The halves at sixteen channels, one pass: the whole sequence in order.
TEST(CGen4ChannelSerialSample, HalvesSequenceAtSixteenChannels)
{
    SSetup c;
    c.opcode = 115;
    SScene sc(7, c);
    ASSERT_EQ(sc.Run(HALVES), 1u);
    const std::vector<std::string> names = sc.s.NamesFrom();
    const std::string dump = lirtest::DumpList(*sc.s.g.list.get());
    // Four inits; the loads of source 0 x and y, source 3 x and source 0 w; the splits of
    // S(0, 0..3), S(3, 0) and S(0, 3) again; sample and split of each half; the joins; the
    // moves and the stores.
    std::vector<std::string> want = {"INIT",    "INIT",    "INIT",    "INIT",
                                     "COPYREG", "COPYREG", "COPYREG", "COPYREG"};
    const std::vector<std::string> tail = {"SPLITREG",       "SPLITREG",
                                           "SPLITREG",       "SPLITREG",
                                           "SPLITREG",       "SPLITREG",
                                           "GEN6_SAMPLE_LC", "SPLITREG_PRUNEABLE",
                                           "GEN6_SAMPLE_LC", "SPLITREG_PRUNEABLE",
                                           "JOINREG",        "JOINREG",
                                           "JOINREG",        "JOINREG"};
    want.insert(want.end(), tail.begin(), tail.end());
    // Four moves and four stores, one pair for each channel of the full write mask.
    want.insert(want.end(), 8, "COPYREG");
    ASSERT_EQ(names, want) << dump;
    const auto first = names.begin() + 8;
    // Second-half marks on the second sample and its split only.
    const unsigned int at = static_cast<unsigned int>(first - names.begin());
    // Positions 6 and 7 of this tail are the first half's sample and split, 8 and 9 the second's.
    // The splits before them and the joins after them work on whole registers and must stay
    // unmarked.
    for (unsigned int i = 0; i < tail.size(); ++i)
    {
        const bool second = i == 8 || i == 9;
        EXPECT_EQ(sc.s.g.list.get()->GetInstruction(at + i)->GetSecondHalf(), second) << i;
    }
    // The split of S(0, 3) comes twice: as the fourth slot and as the LOD.
    const CGen4PixelShaderSymbolTable& t = *sc.s.b.Table();
    EXPECT_EQ(sc.s.g.list.get()->GetInstruction(at + 3)->GetRegSource(0, 0), t.S(0, 3, 0, 0));
    EXPECT_EQ(sc.s.g.list.get()->GetInstruction(at + 4)->GetRegSource(0, 0), t.S(3, 0, 0, 0));
    EXPECT_EQ(sc.s.g.list.get()->GetInstruction(at + 5)->GetRegSource(0, 0), t.S(0, 3, 0, 0));
    // Eight channels, one register: no split, no join.
    SSetup narrow = c;
    // The default shape has sixteen channels. At eight the whole pass fits one message, so one
    // sample instruction is left and the registers need no cutting.
    narrow.shape = EPixelShape::SIMD8;
    SScene n(7, narrow);
    ASSERT_EQ(n.Run(HALVES), 1u);
    const std::vector<std::string> few = n.s.NamesFrom();
    EXPECT_EQ(std::count(few.begin(), few.end(), "SPLITREG"), 0);
    EXPECT_EQ(std::count(few.begin(), few.end(), "JOINREG"), 0);
    EXPECT_EQ(std::count(few.begin(), few.end(), "GEN6_SAMPLE_LC"), 1);
}

// A refused instruction must answer 2 with the list still empty, so the family-7 handlers have to
// complete these checks before their first append. The cases cover resource types, opcodes that
// belong to the other slot or to neither, chroma-key combinations and register indices just past
// the limit.
TEST(CGen4ChannelSerialSample, RejectionsAppendNothing)
{
    struct SCase
    {
        const char* name;
        ESlot slot;
        SSetup setup;
        unsigned int resource;
        unsigned int sampler;
    };
    std::vector<SCase> cases;
    auto add = [&](const char* name, ESlot slot, std::function<void(SSetup&)> change,
                   unsigned int resource = kResource, unsigned int sampler = kSampler)
    {
        SSetup s;
        change(s);
        cases.push_back({name, slot, s, resource, sampler});
    };
    add("type 0", SAMPLE, [](SSetup& s) { s.type = 0; });
    add("type 8", SAMPLE, [](SSetup& s) { s.type = 8; });
    for (unsigned int op : {109u, 113u, 114u, 115u, 128u, 129u})
    {
        add("opcode", SAMPLE, [op](SSetup& s) { s.opcode = op; });
    }
    add("halves: chroma mode 2", HALVES, [](SSetup& s) { s.chromaKey = true, s.chromaMode = 2; });
    add("halves: chroma on 108", HALVES, [](SSetup& s) { s.chromaKey = true, s.opcode = 108; });
    add("halves: chroma on an array", HALVES, [](SSetup& s) { s.chromaKey = true, s.type = 5; });
    add("halves: 107 without chroma", HALVES, [](SSetup&) {});
    add("halves: 112", HALVES, [](SSetup& s) { s.opcode = 112; });
    add("halves: type 0", HALVES, [](SSetup& s) { s.opcode = 115, s.type = 0; });
    // Indices 16 and 256 are the first values refused for a sampler and a resource. The type and
    // sampler state are still registered under those numbers below, so the case has the same setup
    // as the others.
    add(
        "sampler 16", SAMPLE, [](SSetup&) {}, kResource, 16);
    add(
        "resource 256", SAMPLE, [](SSetup&) {}, 256, kSampler);
    add(
        "halves: sampler 16", HALVES, [](SSetup& s) { s.opcode = 115; }, kResource, 16);
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        SScene sc(7, c.setup);
        sc.s.owner.ResourceType(c.resource, c.setup.type);
        sc.s.owner.Sampler(c.sampler, {false, 0, c.setup.chromaKey, c.setup.chromaMode, false});
        // Built here instead of by Instruction, which always uses the fixed resource and sampler
        // numbers. It replaces the instruction that the scene constructor made.
        ir::CIns ins =
            ir::Op(static_cast<SHADER_OPCODE>(c.setup.opcode), {ir::DR(1)},
                   {ir::R(0), ir::Resource(c.resource),
                    ir::Register(SHADER_REGISTER_FILE_SAMPLER, c.sampler), ir::R(3), ir::R(4)});
        sc.in = ins.Get();
        EXPECT_EQ(sc.Run(c.slot), 2u);
        EXPECT_EQ(sc.s.g.list.get()->GetNumInstructions(), 0u);
    }
}

// Under every allocation failure both handlers answer 8 and keep a prefix of their full
// sequence (a failure at pass 1's message and inside the halves among them); nothing leaks.
TEST(CGen4ChannelSerialSample, FailuresKeepTheStepsBefore)
{
    struct SCase
    {
        const char* name;
        ESlot slot;
        SSetup setup;
    };
    std::vector<SCase> cases;
    SSetup s;
    // The same setup is changed from case to case. The saturate and clamp settings, once turned
    // on, remain for the later cases, while the predicate applies only to the first.
    s.shape = EPixelShape::SIMD32;
    s.opcode = 116;
    s.type = 7;
    s.predicated = true;
    cases.push_back({"cube compare, two passes", SAMPLE, s});
    s.opcode = 112;
    s.type = 5;
    s.clampWorkaround = true;
    s.predicated = false;
    s.saturate = true;
    cases.push_back({"clamped array", SAMPLE, s});
    s.opcode = 119;
    cases.push_back({"halves, projective array", HALVES, s});
    s.opcode = 111;
    s.type = 7;
    s.chromaKey = true;
    s.chromaMode = 1;
    cases.push_back({"halves, chroma key", HALVES, s});
    // The count is taken before the loop because the loop appends to the same vector. Without it
    // the loop would go on copying its own additions.
    const size_t familySeven = cases.size();
    for (size_t i = 0; i < familySeven; ++i)
    {
        // A copy, not a reference: push_back may reallocate the vector, and a reference into it
        // would then be invalid.
        SCase base = cases[i];
        base.setup.family = 4;
        if (base.setup.opcode == 119)
        {
            base.setup.type = 3; // the base has no three-coordinate form of it
        }
        cases.push_back(base);
    }
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.name << ", family " << c.setup.family);
        std::vector<std::string> full;
        {
            // The reference run lives in its own block, so the scene is destroyed before the
            // failure runs start and only the list of names remains.
            SScene sc(c.setup.family, c.setup);
            ASSERT_EQ(sc.Run(c.slot), 1u);
            full = sc.s.NamesFrom();
        }
        gfxtest::ForEachAllocationFailure(
            [&](gfxtest::AllocFailurePoint& p)
            {
                SScene sc(c.setup.family, c.setup);
                // Armed after the scene is built, so that only allocations made by the handler can
                // fail and not those of the test's own setup.
                p.Arm();
                const RETVAL result = sc.Run(c.slot);
                if (p.Disarm())
                {
                    EXPECT_EQ(result, 8u);
                    const std::vector<std::string> names = sc.s.NamesFrom();
                    // An assertion because the range below would run past the end of the full list
                    // if the failed run had produced more names than the complete one.
                    ASSERT_LE(names.size(), full.size());
                    EXPECT_EQ(names,
                              std::vector<std::string>(full.begin(), full.begin() + names.size()));
                }
                else
                {
                    // Disarm returned false, meaning that no allocation failed in this run, so the
                    // handler must have finished normally.
                    EXPECT_EQ(result, 1u);
                }
            });
    }
}
// The base bodies' own points: at eight pixels the two-register results of the bias, LOD and
// compare forms are cut per pass and channel, the plain sample's not; their rejections.
TEST(CGen4ChannelSerialSample, BaseBodyCutsAndRejections)
{
    for (unsigned int opcode : {107u, 108u})
    {
        SSetup c;
        c.family = 4;
        c.shape = EPixelShape::SIMD8;
        c.opcode = opcode;
        SScene sc(4, c);
        ASSERT_EQ(sc.Run(SAMPLE), 1u);
        const std::vector<std::string> names = sc.s.NamesFrom();
        EXPECT_EQ(std::count(names.begin(), names.end(), "SPLITREG"), opcode == 108 ? 4 : 0)
            << lirtest::DumpList(*sc.s.g.list.get());
    }
    struct SCase
    {
        const char* name;
        ESlot slot;
        unsigned int opcode;
        unsigned int type;
        bool chromaKey;
        // Some base-body rejections are found only after loading has begun. For those the list
        // must contain instructions although the answer is 2, whereas the family-7 handlers are
        // expected to leave it empty in all their rejections.
        bool output; // the 2 comes after the loads
    } cases[] = {
        {"type 1", SAMPLE, 107, 1, false, false},
        {"halves type 1", HALVES, 115, 1, false, false},
        {"halves 120 on 3-D", HALVES, 120, 6, false, true},
        {"halves 107 without chroma key", HALVES, 107, 4, false, true},
        {"halves 112", HALVES, 112, 4, false, false},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        SSetup s;
        s.family = 4;
        s.opcode = c.opcode;
        s.type = c.type;
        s.chromaKey = c.chromaKey;
        SScene sc(4, s);
        EXPECT_EQ(sc.Run(c.slot), 2u);
        EXPECT_EQ(sc.s.g.list.get()->GetNumInstructions() != 0, c.output);
    }
    // The base halves at eight pixels: the kill-mask result cut whole (COMMONIL 30 of five),
    // no result split for the projective compare forms, the 29 split for the others.
    struct SSplits
    {
        unsigned int opcode;
        bool chromaKey;
        // Signed, to match the type that std::count returns.
        long cuts;
        long splits;
    } splitCases[] = {{111, true, 1, 0}, {119, false, 0, 0}, {115, false, 0, 1}};
    for (const SSplits& c : splitCases)
    {
        SCOPED_TRACE(c.opcode);
        SSetup s;
        s.family = 4;
        s.shape = EPixelShape::SIMD8;
        s.opcode = c.opcode;
        s.chromaKey = c.chromaKey;
        SScene sc(4, s);
        ASSERT_EQ(sc.Run(HALVES), 1u);
        const std::vector<std::string> names = sc.s.NamesFrom();
        EXPECT_EQ(std::count(names.begin(), names.end(), "SPLITREG"), c.cuts);
        EXPECT_EQ(std::count(names.begin(), names.end(), "SPLITREG_PRUNEABLE"), c.splits);
    }
    // The family-7 halves take type 1 with one coordinate and no offsets.
    SSetup one;
    // The base body refuses type 1 in both slots, as the table above shows, so this acceptance
    // belongs to family 7 alone.
    one.opcode = 115;
    one.type = 1;
    SScene sc(7, one);
    EXPECT_EQ(sc.Run(HALVES), 1u);
}
// A write mask of 0 sends the messages and splits only; a colour-space conversion mode the
// conversion does not know ends with 2 before any write-back.
TEST(CGen4ChannelSerialSample, EmptyMaskAndUnknownConversion)
{
    for (unsigned int family : {7u, 4u})
    {
        for (ESlot slot : {SAMPLE, HALVES})
        {
            SCOPED_TRACE(testing::Message() << family << " " << int(slot));
            SSetup c;
            c.family = family;
            c.opcode = slot == SAMPLE ? 107 : 115;
            // With no channel to write, the sequence must end at the last split or join. Any move
            // or store would follow these and change the last name.
            c.mask = 0;
            SScene sc(family, c);
            ASSERT_EQ(sc.Run(slot), 1u);
            std::vector<std::string> names = sc.s.NamesFrom();
            const std::string last = names.back();
            EXPECT_TRUE(last == "SPLITREG_PRUNEABLE" || last == "JOINREG") << last;
            c.mask = 0xF;
            SScene bad(family, c);
            // Replaces the sampler state set by the constructor with one that converts, using mode
            // 2. The messages are already in the list when the conversion refuses it, so the
            // sequence ends at the same point as with the empty mask.
            bad.s.owner.Sampler(kSampler, {true, 2, false, 0, false});
            EXPECT_EQ(bad.Run(slot), 2u);
            names = bad.s.NamesFrom();
            EXPECT_TRUE(names.back() == "SPLITREG_PRUNEABLE" || names.back() == "JOINREG")
                << lirtest::DumpList(*bad.s.g.list.get());
        }
    }
}
// The write-back saturates the returned values, or converts them from YUV (mode 0, the alpha
// clamped on the destination's saturate) and then copies them as they are.
TEST(CGen4ChannelSerialSample, WriteBackSaturatesOrConverts)
{
    for (unsigned int family : {7u, 4u})
    {
        for (ESlot slot : {SAMPLE, HALVES})
        {
            for (bool convert : {false, true})
            {
                SCOPED_TRACE(testing::Message()
                             << family << " " << int(slot) << (convert ? " converted" : ""));
                SSetup c;
                c.family = family;
                c.shape = EPixelShape::SIMD32;
                c.opcode = slot == SAMPLE ? 107 : 115;
                c.swizzle = 0xE4;
                c.saturate = true;
                SScene sc(family, c);
                if (convert)
                {
                    sc.s.owner.Sampler(kSampler, {true, 0, false, 0, false});
                }
                // Without conversion the values lie on both sides of the 0 to 1 range, so
                // saturation is visible at each end and 0.25 must pass unchanged. With conversion
                // only the alpha, 1.5, lies outside it.
                const std::array<float, 4> texel =
                    convert ? std::array<float, 4>{0.75f, 0.5f, 0.25f, 1.5f}
                            : std::array<float, 4>{1.5f, -0.5f, 0.25f, 2.0f};
                SRun r(sc.s.b.ExecutionSize());
                // The texture function returns the same texel for every channel and sets the last
                // word to 0, so no pixel is chroma keyed. The coordinates play no part in this
                // test.
                Evaluate(sc, slot, r, nullptr,
                         [&](const SCall&, unsigned int)
                         {
                             return std::array<uint32_t, 5>{Bits(texel[0]), Bits(texel[1]),
                                                            Bits(texel[2]), Bits(texel[3]), 0};
                         });
                ASSERT_FALSE(HasFatalFailure());
                // The expected colours fit x as V, y as Y and z as U. The luma term is 1.164 *
                // (0.5 - 0.0625) = 0.50925. Red adds 1.596 * 0.25 and gives 0.90825, blue adds
                // 2.018 * -0.25 and gives 0.00475. Alpha is clamped from 1.5 to 1.
                const std::array<float, 4> want =
                    convert ? std::array<float, 4>{0.90825f, 0.404f, 0.00475f, 1.0f}
                            : std::array<float, 4>{1.0f, 0.0f, 0.25f, 1.0f};
                // One pixel from each eight-channel half of both sixteen-channel passes: 0 and 9
                // lie in pass 0, 17 and 31 in pass 1. An error in the splits, the joins or the
                // pass order of the write-back would affect at least one of these regions.
                for (unsigned int x : {0u, 9u, 17u, 31u})
                {
                    const gfxtest::SEvalVec4 d = sc.s.b.Temporary(r.e, 1, x);
                    for (unsigned int ch = 0; ch < 4; ++ch)
                    {
                        EXPECT_NEAR(d.F(ch), want[ch], 2e-6f) << "pixel " << x << " " << ch;
                    }
                }
            }
        }
    }
}
} // namespace
