// What the channel-parallel ALU conversions compute: each opcode group converted into a vertex
// and a geometry context and run on the EU interpreter from registers the test sets, compared
// with values worked out here channel by channel: float operations bit for bit, integer ones
// with wrap-around, conversions, roundings completed by the predicated add of 1.0, selects
// under each predicate control, multiply-adds through the accumulator and both halves of the
// full multiply. Channels outside the write mask, or under a false predicate, keep the value
// the partial-write copy gave them.
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/lir/instructions/CGen4CPALUInstruction.h"
#include "GHAL3D/gen4/lir/instructions/DataMovementTestSupport.h"
#include "support/lir/LIRPassPrograms.h"

using namespace GHAL3D;
using gfxtest::ConversionFixture;
using gfxtest::ConversionStage;
using lirtest::CP;
using lirtest::F;
using lirtest::Ins;
using lirtest::R;

namespace
{
// Results are compared as bit patterns, so -0.0 (0x80000000) and 0.0 count as different and
// infinities compare like any other value. The copy through memcpy keeps the bits unchanged and
// avoids an aliasing cast.
uint32_t B(float f)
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

// Reads the same 32 bits as two's complement: 0xFFFFFFFB becomes -5. Needed wherever the sign
// matters, as in arithmetic shifts, signed conversion to float and the signed 64-bit product.
int32_t I(uint32_t u)
{
    return static_cast<int32_t>(u);
}

// The LIR registers of one context: destinations 0 and 1, sources 0-2 and the previous
// values of the two destinations.
struct SRegs
{
    // In the geometry context these numbers count half registers, not whole ones; Place turns them
    // into a GRF and a dword. They must stay distinct within a context, or seeding one register
    // would overwrite another.
    unsigned int dst0, dst1, s0, s1, s2, old0, old1;
};

// Inputs per channel (eight; the geometry runs read the first four).
const float kA[8] = {1.5f, -2.25f, 3.0f, -0.5f, 1e30f, -7.75f, 0.3f, 2.5f};
// Channel 4 overflows on purpose-sized values: 1e30 * 1e10 exceeds the float range and gives
// infinity, which the multiply-add then keeps after adding -1e38. Channels 2 and 7 cancel kA
// exactly, so their sums are +0.0.
const float kB[8] = {0.5f, 4.0f, -3.0f, 0.25f, 1e10f, 2.0f, -0.7f, -2.5f};
const float kC[8] = {-1.0f, 0.125f, 9.0f, 100.0f, -1e38f, 0.5f, 0.1f, 3.0f};
// Chosen with kIB to hit the edges: channel 0 plus 1 wraps to 0x80000000, channel 3 is INT32_MIN
// times -1, and channel 4 is 65537 * 65535 = 0xFFFFFFFF, the largest product that still fits 32
// unsigned bits.
const int32_t kIA[8] = {0x7FFFFFFF, -5, 123456789, INT32_MIN, 65537, 3, -1, 1000};
// As shift counts, these also test the five-bit limit: 33 shifts by 1, -1 by 31 and -1000 by 24.
const int32_t kIB[8] = {1, 7, 987654321, -1, 65535, 31, 33, -1000};
const int32_t kIC[8] = {-1, 2, INT32_MAX, 5, 0, -7, 1, 9};
// Flag f0.0 per channel, and the previous value of the destinations.
const uint32_t kFlag = 0x6D; // channels 0, 2, 3, 5, 6
// Each channel of each destination gets its own value, so a copy from the wrong channel or the
// wrong register shows up. Channel 3 of destination 1, for example, holds 0xA0000013.
uint32_t Old(unsigned int c, unsigned int d)
{
    return 0xA0000000u + 16 * d + c;
}

// The inputs as raw bits for all channels at once. The value functions see whole arrays and not
// one channel's operands, because swizzles and dot products read neighbouring channels.
struct SIn
{
    bool floats;
    uint32_t a[8], b[8], c[8];
};

bool FlagOf(unsigned int c)
{
    return ((kFlag >> c) & 1) != 0;
}

// One row of the table: how to build the instructions and, independently of them, what they must
// compute. The channel index given to the value functions runs over the whole register, so
// per-vec4 operations find the start of their group with c & ~3.
struct SMeaning
{
    const char* what;
    bool floats; // float inputs, else integer ones
    // The LIR instructions (the last writes the checked destinations).
    std::function<std::vector<Ins>(const SRegs&, unsigned int n)> make;
    // The value the operation gives channel c of destination 0 (and of destination 1 for
    // the full multiplies).
    std::function<uint32_t(const SIn&, unsigned int c)> value0;
    // Left empty for a single-destination operation; the test decides from this whether to check
    // destination 1 and to supply its previous value.
    std::function<uint32_t(const SIn&, unsigned int c)> value1 = nullptr;
    // Bit c & 3 governs channel c, so in an eight-channel run one mask applies to both vec4s.
    uint32_t mask = 0xF;     // the destination's write mask
    bool predicated = false; // on f0.0, channel by channel
};

typedef std::function<std::vector<Ins>(const SRegs&, unsigned int)> MakeFn;
typedef std::function<uint32_t(const SIn&, unsigned int)> ValueFn;

// Arguments are positional, so a case that sets a mask or a predicate must pass nullptr for value1
// when it has one destination. Moving that empty function into the row keeps it empty, which the
// test relies on.
SMeaning M(const char* what, bool floats, MakeFn make, ValueFn value0, ValueFn value1 = nullptr,
           uint32_t mask = 0xF, bool predicated = false)
{
    SMeaning m;
    m.what = what;
    m.floats = floats;
    m.make = std::move(make);
    m.value0 = std::move(value0);
    m.value1 = std::move(value1);
    m.mask = mask;
    m.predicated = predicated;
    return m;
}

// The opcodes are plain LIR numbers; the value function beside each one defines what it is
// expected to do. Only the last instruction of a case may be given a mask, predicate or previous
// values, so it has to be the one that writes the checked destinations.
std::vector<SMeaning> Cases()
{
    using V = std::vector<Ins>;
    // Builds the maker for plain instructions: destination 0 and the first one, two or three
    // source registers, in order. The inner lambda captures by value because it is stored in the
    // table and outlives this call.
    const auto one = [](unsigned int op, unsigned int sources)
    {
        return [op, sources](const SRegs& r, unsigned int n)
        {
            Ins in = CP(op, n).Dst(R(r.dst0));
            const unsigned int s[3] = {r.s0, r.s1, r.s2};
            for (unsigned int i = 0; i < sources; ++i)
            {
                in.Src(R(s[i]));
            }
            return V{in};
        };
    };
    // Lifts a two-operand float function to a value function over raw bits. The float return type
    // rounds the result to single precision before its bits are taken.
    const auto f2 = [](std::function<float(float, float)> op)
    { return [op](const SIn& in, unsigned int c) { return B(op(Fl(in.a[c]), Fl(in.b[c]))); }; };
    // Works on unsigned operands, where overflow wraps by definition; the same sum or product in
    // int would be undefined.
    const auto i2 = [](std::function<uint32_t(uint32_t, uint32_t)> op)
    { return [op](const SIn& in, unsigned int c) { return op(in.a[c], in.b[c]); }; };
    std::vector<SMeaning> cases;
    cases.push_back(M("float add", true, one(53, 2), f2([](float a, float b) { return a + b; })));
    cases.push_back(M(
        "float multiply, the second source negated", true,
        [](const SRegs& r, unsigned int n)
        { return V{CP(54, n).Dst(R(r.dst0)).Src(R(r.s0)).Src(R(r.s1)).Neg(1)}; },
        f2([](float a, float b) { return a * -b; })));
    // Channel c reads source 0 from the mirrored place in its own vec4: channel 5 takes a[4 + 3 -
    // 1] = a[6]. Its sum 0.3 + 2.0 is then clamped to 1.0. Channel 2 adds -2.25 and -3.0 and
    // clamps to 0.0.
    cases.push_back(M(
        "float add, saturated, source 0 swizzled wzyx", true,
        [](const SRegs& r, unsigned int n)
        { return V{CP(53, n).Dst(R(r.dst0)).Src(R(r.s0).Swizzle("wzyx")).Src(R(r.s1)).Sat()}; },
        [](const SIn& in, unsigned int c)
        {
            const float s = Fl(in.a[(c & ~3u) + 3 - (c & 3)]) + Fl(in.b[c]);
            return B(std::isnan(s) ? 0.0f : std::fmin(std::fmax(s, 0.0f), 1.0f));
        }));
    cases.push_back(M("integer add wraps", false, one(56, 2),
                      i2([](uint32_t a, uint32_t b) { return a + b; })));
    cases.push_back(M("and", false, one(47, 2), i2([](uint32_t a, uint32_t b) { return a & b; })));
    cases.push_back(M("or", false, one(48, 2), i2([](uint32_t a, uint32_t b) { return a | b; })));
    cases.push_back(M("xor", false, one(52, 2), i2([](uint32_t a, uint32_t b) { return a ^ b; })));
    // The count is masked in the expected value because C++ leaves shifts of 32 or more undefined.
    // Channel 6 has count 33 and so shifts by 1.
    cases.push_back(M("shift left by the low five bits", false, one(50, 2),
                      i2([](uint32_t a, uint32_t b) { return a << (b & 31); })));
    cases.push_back(M("logical shift right", false, one(51, 2),
                      i2([](uint32_t a, uint32_t b) { return a >> (b & 31); })));
    cases.push_back(M("arithmetic shift right", false, one(49, 2),
                      i2([](uint32_t a, uint32_t b) { return uint32_t(I(a) >> (b & 31)); })));
    cases.push_back(
        M("not", false, one(22, 1), [](const SIn& in, unsigned int c) { return ~in.a[c]; }));
    cases.push_back(M("the low half of the unsigned product", false, one(66, 2),
                      i2([](uint32_t a, uint32_t b) { return a * b; })));
    cases.push_back(
        M("float move", true, one(7, 1), [](const SIn& in, unsigned int c) { return in.a[c]; }));
    // Subtracting the floor, not the truncated value, keeps the fraction of a negative input
    // positive: -2.25 - (-3) = 0.75.
    cases.push_back(M("fraction", true, one(10, 1),
                      [](const SIn& in, unsigned int c)
                      {
                          const float a = Fl(in.a[c]);
                          return B(a - std::floor(a));
                      }));
    // 1e30 must be caught before the cast, since converting an out-of-range float is undefined in
    // C++. Only the upper bound is tested here because the lowest input is -7.75. Truncation makes
    // -2.25 into -2.
    cases.push_back(M("float to integer, toward zero, clamped", true, one(2, 1),
                      [](const SIn& in, unsigned int c)
                      {
                          const float a = Fl(in.a[c]);
                          return uint32_t(a >= 2147483648.0f ? INT32_MAX : int32_t(a));
                      }));
    // Large inputs are rounded to the nearest float: INT32_MAX becomes 2147483648.0 and 123456789
    // becomes 123456792.0.
    cases.push_back(M("integer to float", false, one(3, 1),
                      [](const SIn& in, unsigned int c) { return B(float(I(in.a[c]))); }));
    // The same bits as in the signed case but read without a sign: -5 is 4294967291 and rounds to
    // 4294967296.0.
    cases.push_back(M("unsigned to float", false, one(5, 1),
                      [](const SIn& in, unsigned int c) { return B(float(in.a[c])); }));
    cases.push_back(M("float to unsigned, clamped at zero", true, one(4, 1),
                      [](const SIn& in, unsigned int c)
                      {
                          const float a = Fl(in.a[c]);
                          return a <= 0.0f ? 0u : a >= 4294967296.0f ? 0xFFFFFFFFu : uint32_t(a);
                      }));
    cases.push_back(M(
        "move of an immediate", true,
        [](const SRegs& r, unsigned int n) { return V{CP(0, n).Dst(R(r.dst0)).Imm(0x12345678u)}; },
        [](const SIn&, unsigned int) { return 0x12345678u; }));
    cases.push_back(M(
        "move of a vector-float immediate", true,
        [](const SRegs& r, unsigned int n) { return V{CP(1, n).Dst(R(r.dst0)).Imm(0x30201000u)}; },
        [](const SIn&, unsigned int c)
        {
            // Bytes 0x00, 0x10, 0x20, 0x30: zero, then exponents 1, 2, 3 less the bias 3.
            const float v[4] = {0.0f, 0.25f, 0.5f, 1.0f};
            // The lowest byte of the immediate belongs to x, and the four values repeat for each
            // vec4, so channel 5 gets 0.25.
            return B(v[c & 3]);
        }));
    cases.push_back(M(
        "add of a vector-float immediate", true,
        [](const SRegs& r, unsigned int n)
        { return V{CP(29, n).Dst(R(r.dst0)).Src(R(r.s0)).Imm(0x30201000u)}; },
        [](const SIn& in, unsigned int c)
        {
            const float v[4] = {0.0f, 0.25f, 0.5f, 1.0f};
            return B(Fl(in.a[c]) + v[c & 3]);
        }));
    cases.push_back(M(
        "multiply by a float immediate", true,
        [](const SRegs& r, unsigned int n)
        { return V{CP(30, n).Dst(R(r.dst0)).Src(R(r.s0)).Imm(-1.5f)}; },
        [](const SIn& in, unsigned int c) { return B(Fl(in.a[c]) * -1.5f); }));
    // Multiplying by uint32_t(-3) gives the low 32 bits of the signed product without signed
    // overflow: 0x7FFFFFFF * -3 leaves 0x80000003.
    cases.push_back(M(
        "signed multiply by an immediate wraps", false,
        [](const SRegs& r, unsigned int n)
        { return V{CP(38, n).Dst(R(r.dst0)).Src(R(r.s0)).Imm(-3)}; },
        [](const SIn& in, unsigned int c) { return in.a[c] * uint32_t(-3); }));
    cases.push_back(M(
        "xor with an immediate", false,
        [](const SRegs& r, unsigned int n)
        { return V{CP(42, n).Dst(R(r.dst0)).Src(R(r.s0)).Imm(0xF0F0F0F0u)}; },
        [](const SIn& in, unsigned int c) { return in.a[c] ^ 0xF0F0F0F0u; }));
    // All four channels of a vec4 receive the same sum of its x, y and z products; w is left out.
    // The first group gives 0.75 - 9 - 9 = -17.25.
    cases.push_back(M("dot product of three", true, one(58, 2),
                      [](const SIn& in, unsigned int c)
                      {
                          float sum = 0.0f;
                          for (unsigned int k = 0; k < 3; ++k)
                          {
                              // Starts from the vec4 that holds channel c, so the second group
                              // never mixes with the first.
                              const unsigned int at = (c & ~3u) + k;
                              // The product is stored as a float of its own, so it is rounded
                              // before the add. A fused multiply-add would round once and could
                              // differ in the last bit.
                              const float term = Fl(in.a[at]) * Fl(in.b[at]);
                              sum = sum + term;
                          }
                          return B(sum);
                      }));
    // The first instruction writes a partial result and f1's flags; the second adds 1.0 only where
    // a flag is set. Its previous value is the destination itself, so unflagged channels keep the
    // first result. The order cannot change.
    cases.push_back(M(
        "round to nearest even, completed by the predicated add of 1.0", true,
        [](const SRegs& r, unsigned int n)
        {
            return V{
                CP(16, n).Dst(R(r.dst0)).Src(R(r.s0)).FlagDst(F(1)),
                CP(28, n).Dst(R(r.dst0)).Src(R(r.dst0)).Imm(1.0f).FlagSrc(F(1)).PredSrc(R(r.dst0))};
        },
        [](const SIn& in, unsigned int c) { return B(std::nearbyint(Fl(in.a[c]))); }));
    // Uses the same two-step pattern as rounding to even, with the flag written first and read by
    // the add. For example, -2.25 must end as -2.0 and 0.3 as 1.0.
    cases.push_back(M(
        "round up, completed", true,
        [](const SRegs& r, unsigned int n)
        {
            return V{
                CP(18, n).Dst(R(r.dst0)).Src(R(r.s0)).FlagDst(F(1)),
                CP(28, n).Dst(R(r.dst0)).Src(R(r.dst0)).Imm(1.0f).FlagSrc(F(1)).PredSrc(R(r.dst0))};
        },
        [](const SIn& in, unsigned int c) { return B(std::ceil(Fl(in.a[c]))); }));
    // The two roundings are chained through destination 1, which serves only as a temporary and is
    // not checked because value1 is empty. Truncating an already floored value changes nothing, so
    // -2.25 must stay at -3.0 after both.
    cases.push_back(M(
        "round down and toward zero need no increment", true,
        [](const SRegs& r, unsigned int n)
        {
            return V{CP(15, n).Dst(R(r.dst1)).Src(R(r.s0)).FlagDst(F(1)),
                     CP(17, n).Dst(R(r.dst0)).Src(R(r.dst1)).FlagDst(F(1))};
        },
        [](const SIn& in, unsigned int c) { return B(std::trunc(std::floor(Fl(in.a[c])))); }));
    cases.push_back(M(
        "select on f0.0 channel by channel", true,
        [](const SRegs& r, unsigned int n)
        { return V{CP(83, n).Dst(R(r.dst0)).Src(R(r.s0)).Src(R(r.s1)).FlagSrc(F(0))}; },
        [](const SIn& in, unsigned int c) { return FlagOf(c) ? in.a[c] : in.b[c]; }));
    // One flag decides for a whole vec4, and the inversion swaps the sources. Bit 1 of 0x6D is
    // clear, so channels 0-3 take source 0; bit 5 is set, so channels 4-7 take source 1.
    cases.push_back(M(
        "select on the y flag of each vec4, inverted", false,
        [](const SRegs& r, unsigned int n)
        {
            return V{CP(84, n)
                         .Dst(R(r.dst0))
                         .Src(R(r.s0))
                         .Src(R(r.s1))
                         .FlagSrc(F(0).Swizzle("y"))
                         .Inverse()};
        },
        [](const SIn& in, unsigned int c) { return FlagOf((c & ~3u) + 1) ? in.b[c] : in.a[c]; }));
    cases.push_back(M(
        "select of an immediate", false,
        [](const SRegs& r, unsigned int n)
        { return V{CP(79, n).Dst(R(r.dst0)).Src(R(r.s0)).Imm(77u).FlagSrc(F(0))}; },
        [](const SIn& in, unsigned int c) { return FlagOf(c) ? in.a[c] : 77u; }));
    // Product and sum are rounded separately, as two float operations; writing them as one
    // expression would let a compiler fuse them and change the expected bits.
    cases.push_back(M("float multiply-add through the accumulator", true, one(80, 3),
                      [](const SIn& in, unsigned int c)
                      {
                          const float p = Fl(in.a[c]) * Fl(in.b[c]);
                          return B(p + Fl(in.c[c]));
                      }));
    cases.push_back(M("integer multiply-add wraps", false, one(81, 3),
                      [](const SIn& in, unsigned int c) { return in.a[c] * in.b[c] + in.c[c]; }));
    // The first immediate multiplies and the second is added. Adding 0xFFFFFFFF equals subtracting
    // one, so channel 5 gives 3 * 0x10001 - 1 = 0x30002.
    cases.push_back(M(
        "unsigned multiply-add of two immediates", false,
        [](const SRegs& r, unsigned int n)
        { return V{CP(70, n).Dst(R(r.dst0)).Src(R(r.s0)).Imm(0x10001u).Imm(0xFFFFFFFFu)}; },
        [](const SIn& in, unsigned int c) { return in.a[c] * 0x10001u + 0xFFFFFFFFu; }));
    // The immediate is the multiplier although it comes last in the source list, and the second
    // register is the addend: channel 1 gives -5 * -7 + 7 = 42.
    cases.push_back(M(
        "signed multiply-add of an immediate and a register", false,
        [](const SRegs& r, unsigned int n)
        { return V{CP(73, n).Dst(R(r.dst0)).Src(R(r.s0)).Src(R(r.s1)).Imm(-7)}; },
        [](const SIn& in, unsigned int c) { return in.a[c] * uint32_t(-7) + in.b[c]; }));
    // Here the immediate is the addend and both registers are multiplied, unlike the signed form
    // above: channel 0 gives 1.5 * 0.5 + 0.75 = 1.5.
    cases.push_back(M(
        "float multiply-add of a register and an immediate", true,
        [](const SRegs& r, unsigned int n)
        { return V{CP(72, n).Dst(R(r.dst0)).Src(R(r.s0)).Src(R(r.s1)).Imm(0.75f)}; },
        [](const SIn& in, unsigned int c)
        {
            const float p = Fl(in.a[c]) * Fl(in.b[c]);
            return B(p + 0.75f);
        }));
    // Destination 0 takes the high half and destination 1 the low half. The product of two 32-bit
    // values cannot overflow int64_t, and it is made unsigned before the shift. For -5 * 7 = -35
    // the halves are 0xFFFFFFFF and 0xFFFFFFDD.
    cases.push_back(M(
        "signed full multiply", false,
        [](const SRegs& r, unsigned int n)
        { return V{CP(60, n).Dst(R(r.dst0)).Dst(R(r.dst1)).Src(R(r.s0)).Src(R(r.s1))}; },
        [](const SIn& in, unsigned int c)
        { return uint32_t(uint64_t(int64_t(I(in.a[c])) * I(in.b[c])) >> 32); },
        [](const SIn& in, unsigned int c)
        { return uint32_t(uint64_t(int64_t(I(in.a[c])) * I(in.b[c]))); }));
    // Widening one operand to 64 bits before multiplying keeps the carry: 3 * 0xFFFFFFF0 is
    // 0x2FFFFFFD0, so the high half is 2 and the low half 0xFFFFFFD0.
    cases.push_back(M(
        "unsigned full multiply by an immediate", false,
        [](const SRegs& r, unsigned int n)
        { return V{CP(37, n).Dst(R(r.dst0)).Dst(R(r.dst1)).Src(R(r.s0)).Imm(0xFFFFFFF0u)}; },
        [](const SIn& in, unsigned int c)
        { return uint32_t((uint64_t(in.a[c]) * 0xFFFFFFF0u) >> 32); },
        [](const SIn& in, unsigned int c) { return uint32_t(uint64_t(in.a[c]) * 0xFFFFFFF0u); }));
    // Mask 0x5 has bits 0 and 2 set, so x and z receive the sum while y and w must show the seeded
    // previous value.
    cases.push_back(M("a partial write keeps y and w from the copy", true, one(53, 2),
                      f2([](float a, float b) { return a + b; }), nullptr, 0x5));
    // With the full mask, only the flag withholds a write: channels 1, 4 and 7 have a clear bit in
    // 0x6D and keep their previous value.
    cases.push_back(M("a predicated add keeps the unflagged channels from the copy", true,
                      one(53, 2), f2([](float a, float b) { return a + b; }), nullptr, 0xF, true));
    // The predicate has to hold back both halves, and each destination needs its own previous
    // value: in channel 1 destination 0 keeps 0xA0000001 and destination 1 keeps 0xA0000011.
    cases.push_back(M(
        "a predicated signed full multiply", false,
        [](const SRegs& r, unsigned int n)
        { return V{CP(60, n).Dst(R(r.dst0)).Dst(R(r.dst1)).Src(R(r.s0)).Src(R(r.s1))}; },
        [](const SIn& in, unsigned int c)
        { return uint32_t(uint64_t(int64_t(I(in.a[c])) * I(in.b[c])) >> 32); },
        [](const SIn& in, unsigned int c)
        { return uint32_t(uint64_t(int64_t(I(in.a[c])) * I(in.b[c]))); },
        0xF, true));
    return cases;
}

// One context: its registers, their places (GRF and dword), its execution size.
struct SContext
{
    const char* name;
    ConversionStage stage;
    unsigned int channels;
    SRegs regs;
    // When set, register numbers count halves of a GRF, four dwords each, which matches the four
    // channels of that context.
    bool half;
};

// In half mode the low bit picks the upper half: register 11 becomes GRF 5 from dword 4. Otherwise
// the number is the GRF itself and the data starts at dword 0.
void Place(const SContext& k, unsigned int r, unsigned int& grf, unsigned int& dword)
{
    grf = k.half ? r >> 1 : r;
    dword = k.half ? (r & 1) * 4 : 0;
}
} // namespace

TEST(CGen4CPALUMeaning, EveryGroupOnTheInterpreter)
{
    const SContext kContexts[] = {
        {"vertex", ConversionStage::Vertex, 8, {10, 12, 4, 5, 6, 20, 22}, false},
        // Odd registers: the upper halves of r5, r6, r2, r3, r4, r10, r11.
        {"geometry", ConversionStage::Geometry, 4, {11, 13, 5, 7, 9, 21, 23}, true},
    };
    for (const SContext& k : kContexts)
    {
        for (const SMeaning& m : Cases())
        {
            SCOPED_TRACE(std::string(k.name) + ": " + m.what);
            ConversionFixture f(7, k.stage);
            // The program must hold at least one instruction because its last element is taken
            // next, and it must not grow after that, since the reference to the element would
            // dangle.
            std::vector<Ins> program = m.make(k.regs, k.channels);
            // The checked instruction writes in part or under f0.0: it carries the previous
            // values of its destinations, which the conversion copies in first.
            Ins& last = program.back();
            const bool two = m.value1 != nullptr;
            if (m.mask != 0xF || m.predicated)
            {
                // Only the first destination is narrowed. This suffices because the cases with two
                // destinations all use the full mask; a masked full multiply would need the second
                // one narrowed as well.
                last.regDestinations[0].Mask(m.mask);
                if (m.predicated)
                {
                    last.FlagSrc(F(0));
                }
                // The components of the previous value that can survive. Under a predicate this
                // may be any of them, as the flags are known only at run time; otherwise it is the
                // complement of the write mask, so 0x5 gives 0xA, meaning y and w.
                const uint32_t use = m.predicated ? 0xF : 0xF & ~m.mask;
                last.PredSrc(R(k.regs.old0).Mask(use));
                if (two)
                {
                    // Previous values are appended in destination order, old0 before old1.
                    last.PredSrc(R(k.regs.old1).Mask(use));
                }
            }
            for (const Ins& in : program)
            {
                // A failed ASSERT returns from the whole test body, so later cases and contexts
                // are not run; running a half-converted program would tell nothing.
                ASSERT_EQ(f.Convert(in), 1u);
            }
            SIn in{m.floats, {}, {}, {}};
            // All eight channels are filled in either context; set copies just as many as the
            // context executes.
            for (unsigned int c = 0; c < 8; ++c)
            {
                in.a[c] = m.floats ? B(kA[c]) : uint32_t(kIA[c]);
                in.b[c] = m.floats ? B(kB[c]) : uint32_t(kIB[c]);
                in.c[c] = m.floats ? B(kC[c]) : uint32_t(kIC[c]);
            }
            gfxtest::CEUInterpreter eu(7);
            // Writes one register's worth of channels at the place the context gives it, so the
            // seeding below is the same for whole and half registers.
            const auto set = [&](unsigned int r, const uint32_t* values)
            {
                unsigned int grf = 0;
                unsigned int dword = 0;
                Place(k, r, grf, dword);
                eu.SetGRF<uint32_t>(grf, dword, std::vector<uint32_t>(values, values + k.channels));
            };
            set(k.regs.s0, in.a);
            set(k.regs.s1, in.b);
            set(k.regs.s2, in.c);
            uint32_t old0[8];
            uint32_t old1[8];
            // Destinations start with values that differ from the previous ones, so a channel that
            // should have been copied but was not shows 0xDEAD in its upper half.
            uint32_t junk[8];
            for (unsigned int c = 0; c < 8; ++c)
            {
                old0[c] = Old(c, 0);
                old1[c] = Old(c, 1);
                junk[c] = 0xDEAD0000u + c;
            }
            set(k.regs.old0, old0);
            set(k.regs.old1, old1);
            set(k.regs.dst0, junk);
            set(k.regs.dst1, junk);
            // The same constant feeds FlagOf, which keeps the interpreter's predicate and the
            // expected values in step.
            eu.SetFlag(0, kFlag);
            ASSERT_TRUE(f.Run(eu)) << ::testing::PrintToString(f.Lines());
            for (unsigned int d = 0; d < (two ? 2u : 1u); ++d)
            {
                unsigned int grf = 0;
                unsigned int dword = 0;
                Place(k, d == 0 ? k.regs.dst0 : k.regs.dst1, grf, dword);
                const std::vector<uint32_t> got = eu.GRF<uint32_t>(grf, dword, k.channels);
                for (unsigned int c = 0; c < k.channels; ++c)
                {
                    // A channel is left alone if its component is outside the mask or its flag is
                    // false. With mask 0x5, channel 5 is component y, bit 1 is clear, and the old
                    // value is expected.
                    const bool kept =
                        ((m.mask >> (c & 3)) & 1) == 0 || (m.predicated && !FlagOf(c));
                    // value1 is reached only for the second destination, which is visited only
                    // when it is set; calling an empty function would throw.
                    const uint32_t want = kept     ? Old(c, d)
                                          : d == 0 ? m.value0(in, c)
                                                   : m.value1(in, c);
                    // EXPECT, unlike ASSERT, lets the remaining channels and cases run, so one
                    // pass lists every mismatch.
                    EXPECT_EQ(got[c], want) << "destination " << d << " channel " << c;
                }
            }
        }
    }
}
