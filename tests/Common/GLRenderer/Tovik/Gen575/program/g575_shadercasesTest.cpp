// g575_shadercasesTest.cpp: the move, unary, arithmetic and matrix opcode cases checked for
// meaning: a table of host programs is translated and run on the shader IR evaluator, before
// and after the compiler the state processor runs, and every output equals the value computed
// by hand from what the host instructions mean; the same table under allocation failure. Then
// the IR shapes the cases must have (instruction counts, aliasing temporaries, folded
// swizzles, the exact constants).
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "support/AllocFailure.h"
#include "support/ProgramTranslation.h"

namespace
{
using namespace PlatformHost;
using namespace GHAL3D;
using gfxtest::CShaderEvaluator;
using gfxtest::ProgramTranslation;
using gfxtest::SEvalResult;
using gfxtest::SEvalVec4;

// Register file numbers passed as the file argument of the helpers below. A file and an index
// together name a host register: S(kAttr, 1) is texture coordinate 0 in a vertex program but
// texture coordinate 1 in a fragment program, because the two frames declare their attributes
// differently.
constexpr uint8_t kAttr = kG575PPFileAttribute;
constexpr uint8_t kTemp = kG575PPFileTemporary;
constexpr uint8_t kParam = kG575PPFileParameter;
constexpr uint8_t kOut = kG575PPFileOutput;

// A swizzle byte holds two bits per channel, x in the lowest pair, and each pair selects source
// component 0 to 3. 0x1B is 00 01 10 11 from the top, so x reads component 3 (w), y reads 2 (z), z
// reads 1 (y) and w reads 0 (x).
constexpr uint8_t kWZYX = 0x1B;
// The same packing: 0x39 is 00 11 10 01, so x reads y, y reads z, z reads w and w reads x. It is
// not its own inverse, which wzyx is.
constexpr uint8_t kYZWX = 0x39;
constexpr float kInf = INFINITY;

// Copies the bytes instead of casting a pointer, which would break the aliasing rules. The result
// is exactly the encoded float, with no rounding from decimal text.
float Bits(uint32_t bits)
{
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// Four floats.
struct V4
{
    // A public array keeps V4 an aggregate, so the tables can use plain brace lists. operator[]
    // returns a copy; code that accumulates into a V4 has to write through c.
    float c[4];
    float operator[](int i) const { return c[i]; }
};

SEvalVec4 Of(const V4& v)
{
    return SEvalVec4::Floats(v[0], v[1], v[2], v[3]);
}

// Builds a hand value component by component. The two-vector overload pairs equal indices, so
// operands that are swizzled must be rearranged before they are passed in.
template <class F> V4 Map(const V4& a, F f)
{
    return {{f(a[0]), f(a[1]), f(a[2]), f(a[3])}};
}

template <class F> V4 Map(const V4& a, const V4& b, F f)
{
    return {{f(a[0], b[0]), f(a[1], b[1]), f(a[2], b[2]), f(a[3], b[3])}};
}

// The hand value for a result that passes through wzyx. Reversal is its own inverse, so it makes
// no difference here whether the swizzle is read as applied to the source or to the destination.
V4 Reverse(const V4& v)
{
    return {{v[3], v[2], v[1], v[0]}};
}

// Uses the first n components and ignores the rest. For kV3 and kV4, n = 3 gives 0.5 - 12 - 0.75 =
// -12.25, and n = 4 adds 16 * 8 to reach 115.75.
float Dot(const V4& a, const V4& b, int n)
{
    float sum = 0;
    for (int i = 0; i < n; ++i)
    {
        sum += a[i] * b[i];
    }
    return sum;
}

// ----- the programs -----

// Texture coordinates 0-4 of a vertex program (IR inputs 1-5) and texture coordinates 0-1 of
// a fragment program (IR inputs 5 and 6).
const V4 kV1 = {{1.5f, -2.5f, -0.0f, 4}};
// The negative x separates a floor from a truncation: FRC of -1.25 is -1.25 - (-2) = 0.75. The w
// of -0.0 carries a signed zero through the rounding opcodes.
const V4 kV2 = {{-1.25f, 2.75f, 0.25f, -0.0f}};
const V4 kV3 = {{2, -4, 0.5f, 16}};
const V4 kV4 = {{0.25f, 3, -1.5f, 8}};
// x, y and z are powers of four, so their roots and reciprocals are exact: 16 gives 4, 0.25 and
// 0.0625. The w of -0.0 makes RCP return minus infinity, and the RSQ, LOGE and MOD cases mask w
// out.
const V4 kV5 = {{0.25f, 4, 16, -0.0f}};
// Indexed by IR input register, which for vertex programs equals the attribute index: entry 0 is
// the position and entry n is kVn. SetInputs loads all six entries, so the order here must follow
// the declarations in VertexFrame.
const V4 kVertexInputs[] = {{{0, 0, 0, 1}}, kV1, kV2, kV3, kV4, kV5};

// Program locals 0-11: M = L0-L3 and N = L4-L7 are matrices (columns), N's entries powers of
// two so that dividing by them is exact.
const V4 kLocals[12] = {{{1, 2, 3, 4}},      {{5, 6, 7, 8}},         {{9, 10, 11, 12}},
                        {{13, 14, 15, 16}},  {{0.5f, -1, 2, 0.25f}}, {{1, 4, -2, 8}},
                        {{-0.5f, 4, 1, 2}},  {{2, 1, 0.125f, -1}},   {{3, -3, 6, -6}},
                        {{0.75f, 1, -1, 2}}, {{7, 8, 9, 10}},        {{-2, -4, -8, -16}}};

// Copies the locals as raw bytes into the host's parameter words, so the program sees exactly the
// floats of kLocals. All twelve are supplied although VertexFrame declares locals 0 to 7; the
// literals case declares local 8 as well.
std::vector<GLDHostParameterValue> LocalValues()
{
    std::vector<GLDHostParameterValue> values(12);
    for (int l = 0; l < 12; ++l)
    {
        for (int c = 0; c < 4; ++c)
        {
            std::memcpy(&values[l].values[c], &kLocals[l].c[c], 4);
        }
    }
    return values;
}

PPSource S(uint8_t file, uint16_t index, uint8_t swizzle = 0xE4)
{
    return PPSource::Of(file, index, swizzle);
}

// Names a matrix by the register of its first column, the others following in consecutive
// registers: Matrix(kParam, 4) covers p4 to p7. The size sets both the number of columns and the
// components used of each, so size 2 means a 2x2 matrix.
PPSource Matrix(uint8_t file, uint16_t index, uint8_t size = 4)
{
    PPSource s = PPSource::Of(file, index);
    s.columns = size;
    s.components = size;
    return s;
}

// One component marks the operand as a scalar, and that picks the form of the opcode: MUL then
// scales a matrix instead of transforming a vector, and SEQ makes a single compare. Which
// component is meant still comes from the swizzle, so callers pass a replicated one such as 0x00.
PPSource Scalar(PPSource s)
{
    s.components = 1;
    return s;
}

PPSource Neg(PPSource s)
{
    s.negate = true;
    return s;
}

PPSource Abs(PPSource s)
{
    s.absolute = true;
    return s;
}

// Narrows the operand without touching its swizzle. DOT takes its width from this on S0, while the
// whole-vector SEQ and SNE cases set it on S1.
PPSource Components(PPSource s, uint8_t n)
{
    s.components = n;
    return s;
}

// The register read is index + offset + A0.x, with A0.x known only when the program runs. Index 4
// with offset -1 and A0.x = 2 reads register 5.
PPSource Relative(PPSource s, int8_t offset = 0)
{
    s.relative = true;
    s.offset = offset;
    return s;
}

// The mask has x in bit 0 and names the channels written after the swizzle has rearranged the
// result. FRC of kV2 is (0.75, 0.75, 0.25, 0); through wzyx with mask 0x3 it writes x = 0 and y =
// 0.25.
PPDestination D(uint8_t file, uint16_t index, uint8_t mask = 0xF, uint8_t swizzle = 0xE4)
{
    PPDestination d = PPDestination::Of(file, index, mask);
    d.swizzle = swizzle;
    return d;
}

// A matrix destination in consecutive temporaries from index on. The swizzle reorders the
// components inside a column; the order of the columns stays as it is.
PPDestination MatrixD(uint16_t index, uint8_t swizzle = 0xE4, uint8_t size = 4)
{
    PPDestination d = D(kTemp, index, 0xF, swizzle);
    d.columns = size;
    d.components = size;
    return d;
}

PPDestination RelativeD(PPDestination d)
{
    d.relative = true;
    return d;
}

// Appends one instruction. The sources become S0, S1 and S2 in list order, which matters for
// opcodes such as SUB, DIV, CMP and the matrix forms of MUL.
void Op(PPStreamBuilder& b, uint8_t opcode, const PPDestination& d,
        std::initializer_list<PPSource> sources, bool saturate = false)
{
    PPInstruction& in = b.AddInstruction(opcode).Destination(d);
    for (const PPSource& s : sources)
    {
        in.Source(s);
    }
    if (saturate)
    {
        in.Saturate();
    }
}

// Moves temporaries r0-r3 into results 1-4 (IR outputs 5-8).
void OutputMatrix(PPStreamBuilder& b, uint16_t first = 0)
{
    // Temporary first + i goes to result 1 + i, so column j comes out as IR output 5 + j, the
    // numbering MatrixOutputs uses. A product that starts at r1 needs first = 1.
    for (uint16_t i = 0; i < 4; ++i)
    {
        Op(b, kG575PPOpMOV, D(kOut, uint16_t(1 + i)), {S(kTemp, uint16_t(first + i))});
    }
}

// Vertex programs: temporaries r0-r7, attributes position and texture coordinates 0-4, results
// position (o0), texture coordinates 0-3 (IR 5-8), colour (IR 2), secondary colour (IR 3),
// locals p0-p7, one address register.
PPStreamBuilder VertexFrame()
{
    // Register indices follow the order of the Add calls, and the cases spell those indices out as
    // numbers. Inserting a declaration shifts the ones after it, and another temporary would also
    // move the scratch registers that the shape tests expect from r9 on.
    PPStreamBuilder b;
    for (int t = 0; t < 8; ++t)
    {
        b.AddTemporary();
    }
    PPAttribute position;
    position.kind = kG575PPAttribPosition;
    b.AddAttribute(position);
    // Texture coordinate u becomes attribute u + 1 because the position took index 0. That is why
    // S(kAttr, 3) reads kV3.
    for (uint8_t u = 0; u < 5; ++u)
    {
        PPAttribute texcoord;
        texcoord.kind = kG575PPAttribTexCoord;
        texcoord.index = u;
        b.AddAttribute(texcoord);
    }
    PPOutput out;
    out.kind = kG575PPOutputPosition;
    b.AddOutput(out);
    for (uint8_t u = 0; u < 4; ++u)
    {
        out.kind = kG575PPOutputTexCoord;
        out.index = u;
        b.AddOutput(out);
    }
    out.kind = kG575PPOutputPrimaryColor;
    // The same PPOutput is reused, and the loop above left its index at 3. The two colour results
    // need index 0 again.
    out.index = 0;
    b.AddOutput(out);
    out.kind = kG575PPOutputSecondaryColor;
    b.AddOutput(out);
    // Locals 0 to 7 take p0 to p7, so the first parameter that a case adds afterwards is p8.
    // VertexLiterals and the cases built on it count on this.
    for (uint16_t l = 0; l < 8; ++l)
    {
        b.AddParameter(PPParameter::Local(l));
    }
    // With eight temporaries ahead of it, this one address register makes the scratch temporaries
    // start at r9.
    b.SetAddressRegisters(1);
    return b;
}

// Fragment programs: temporaries r0-r1, texture coordinates 0 and 1 (IR inputs 5 and 6),
// `colors` colour results of draw buffers 0, 1, ... and, on request, a depth result after them.
PPStreamBuilder FragmentFrame(uint8_t colors = 1, bool depth = false)
{
    // No parameters and no address register are declared. Outside quad cases attribute 0 reads kV3
    // and attribute 1 reads kV4, the values SetInputs loads into IR inputs 5 and 6.
    PPStreamBuilder b;
    b.AddTemporary();
    b.AddTemporary();
    for (uint8_t u = 0; u < 2; ++u)
    {
        PPAttribute texcoord;
        texcoord.kind = kG575PPAttribTexCoord;
        texcoord.index = u;
        b.AddAttribute(texcoord);
    }
    for (uint8_t o = 0; o < colors; ++o)
    {
        PPOutput color;
        color.kind = kG575PPOutputPrimaryColor;
        color.drawBuffer = o;
        b.AddOutput(color);
    }
    // Added last, so its result index equals `colors`: after three colour results, depth is result
    // 3. Its IR output number is 8 whatever the host index is.
    if (depth)
    {
        PPOutput result;
        result.kind = kG575PPOutputDepth;
        b.AddOutput(result);
    }
    return b;
}

// One IR output register that a case must write. The mask is compared exactly with the channels
// written, and channels of value outside the mask are ignored.
struct Expect
{
    uint32_t reg;
    V4 value;
    uint32_t mask = 0xF;
};

// One row of the parameterized tables: how to build a host program, the state and inputs to run it
// under, and its outputs worked out by hand. The rows are created before the tests run, so nothing
// in them may refer to locals of the function that made them.
struct MeaningCase
{
    std::string name;
    uint8_t stage;
    // State bits the translation depends on. The cases use bits 7 and 8 for clamping the two
    // vertex colours, and the bits from 32 up as a mask of the draw buffers that a fragment
    // program writes.
    uint64_t key;
    // A function instead of a finished stream, so a test builds its own copy when it runs.
    std::function<PPStreamBuilder()> program;
    std::vector<Expect> outputs; // exactly the outputs the program writes
    // RunCase stores a value of 0 or more in the address register before the program starts. The
    // default of -1 leaves the register alone, so a negative index cannot be tested this way.
    int32_t address = -1;        // A0.x as an address load leaves it (an integer)
    bool quad = false;           // fragment: a 2x2 quad, v5 = (3x + 5y, -2x, 4y, 7)
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of MeaningCase. It makes a failure show the case's name instead of a dump of its bytes.
void PrintTo(const MeaningCase& c, std::ostream* out)
{
    *out << c.name;
}

// One host instruction in a vertex program, writing result 1 (IR output 5).
MeaningCase Vertex1(const std::string& name, uint8_t opcode, std::initializer_list<PPSource> s,
                    const V4& expected, uint8_t mask = 0xF, uint8_t swizzle = 0xE4,
                    bool saturate = false)
{
    // An initializer_list does not own its elements; the array behind it ends with the caller's
    // full expression. The program lambda runs much later, so it must capture this vector and not
    // the list.
    const std::vector<PPSource> sources(s);
    return {name,
            kGLDStageVertex,
            0,
            [=]
            {
                PPStreamBuilder b = VertexFrame();
                PPInstruction& in = b.AddInstruction(opcode).Destination(D(kOut, 1, mask, swizzle));
                for (const PPSource& source : sources)
                {
                    in.Source(source);
                }
                if (saturate)
                {
                    in.Saturate();
                }
                return b;
            },
            {{5, expected, mask}}};
}

V4 MatrixColumn(int first, int j)
{
    return kLocals[first + j];
}

// Column j of the product of matrices (columns) A = locals a.. and B = locals b..: the sum
// over k of column k of A times component k of column j of B.
V4 ProductColumn(int a, int b, int j, int n = 4)
{
    // Accumulates column by column, the way the matrix opcodes do. For locals 0 and 4 with j = 0
    // the first component is 1 * 0.5 + 5 * -1 + 9 * 2 + 13 * 0.25 = 16.75. N holds powers of two,
    // so products and sums are exact and the order of addition does not show.
    V4 out = {{0, 0, 0, 0}};
    for (int k = 0; k < n; ++k)
    {
        for (int c = 0; c < 4; ++c)
        {
            out.c[c] += kLocals[a + k][c] * kLocals[b + j][k];
        }
    }
    return out;
}

// Pairs with OutputMatrix: it fills results 1 to 4, which are IR outputs 5 to 8. All four channels
// are expected in each.
std::vector<Expect> MatrixOutputs(std::function<V4(int)> column)
{
    std::vector<Expect> out;
    for (int j = 0; j < 4; ++j)
    {
        out.push_back({uint32_t(5 + j), column(j)});
    }
    return out;
}

std::vector<MeaningCase> Cases()
{
    const PPSource v1 = S(kAttr, 1);
    const PPSource v2 = S(kAttr, 2);
    const PPSource v3 = S(kAttr, 3);
    const PPSource v4 = S(kAttr, 4);
    const PPSource v5 = S(kAttr, 5);
    // These four come from bit patterns so that the hand values use the very single-precision
    // constants that TheConstantsAreExactBitPatterns looks for in the IR. A decimal literal
    // rounded differently could shift an expected value by one unit in the last place.
    const float radians = Bits(0x3C8EFA35);
    const float degrees = Bits(0x42652EE1);
    const float e = Bits(0x402DF854);
    const float ln2 = Bits(0x3F317218);
    // Values follow from kV1 to kV5. ORL is the sum clamped to 0..1: (2.25, -1, -1, 24) gives (1,
    // 0, 0, 1). DPH adds S1.w to the three-component dot: -12.25 + 8 = -4.25. MOD takes the sign
    // of the divisor: -1.5 by 16 has a floored quotient of -1, leaving 14.5. A folded swizzle with
    // a mask keeps the rearranged channels: v3 + v4 = (2.25, -1, -1, 24) through wzyx into yw
    // writes -1 and 2.25.
    std::vector<MeaningCase> cases = {
        // Moves and unary opcodes at their edge values.
        Vertex1("MOV", kG575PPOpMOV, {v1}, kV1),
        Vertex1("ABS", kG575PPOpABS, {v1}, {{1.5f, 2.5f, 0.0f, 4}}),
        Vertex1("CEI", kG575PPOpCEI, {v1}, {{2, -2, -0.0f, 4}}),
        Vertex1("CEI small", kG575PPOpCEI, {v2}, {{-1, 3, 1, -0.0f}}),
        Vertex1("FRC", kG575PPOpFRC, {v2}, {{0.75f, 0.75f, 0.25f, 0.0f}}),
        Vertex1("FLR", kG575PPOpFLR, {v1}, {{1, -3, -0.0f, 4}}),
        Vertex1("SSG", kG575PPOpSSG, {v1}, {{1, -1, 0.0f, 1}}),
        Vertex1("SSG of zeros", kG575PPOpSSG, {v5}, {{1, 1, 1, 0.0f}}),
        Vertex1("NOT", kG575PPOpNOT, {v2}, {{2.25f, -1.75f, 0.75f, 1}}),
        Vertex1("SQT", kG575PPOpSQT, {v5}, {{0.5f, 2, 4, -0.0f}}),
        Vertex1("RSQ", kG575PPOpRSQ, {v5}, {{2, 0.5f, 0.25f, 0}}, 0x7),
        Vertex1("INVERSESQRT", kG575PPOpINVERSESQRT, {v5}, {{2, 0.5f, 0.25f, 0}}, 0x7),
        Vertex1("RCP", kG575PPOpRCP, {v5}, {{4, 0.25f, 0.0625f, -kInf}}),
        Vertex1("RAD", kG575PPOpRAD, {v3}, Map(kV3, [=](float x) { return x * radians; })),
        Vertex1("DEG", kG575PPOpDEG, {v4}, Map(kV4, [=](float x) { return x * degrees; })),

        // Swizzles, masks, modifiers and saturation.
        Vertex1("MOV swizzled into xz", kG575PPOpMOV, {S(kAttr, 1, kWZYX)}, {{4, 0, -2.5f, 0}},
                0x5),
        Vertex1("ADD swizzled and negated", kG575PPOpADD, {S(kAttr, 1, 0xB1), Neg(v2)},
                {{-1.25f, -1.25f, 3.75f, 0.0f}}),
        Vertex1("MUL saturated", kG575PPOpMUL, {v1, v4}, {{0.375f, 0, 0, 1}}, 0xF, 0xE4, true),
        Vertex1("MAD of an absolute and a negation", kG575PPOpMAD, {Abs(v1), v3, Neg(v4)},
                {{2.75f, -13, 1.5f, 56}}),

        // Staging with the destination swizzle wzyx, and the opcodes that fold it.
        Vertex1("MUL staged", kG575PPOpMUL, {v3, v4}, Reverse({{0.5f, -12, -0.75f, 128}}), 0xF,
                kWZYX),
        Vertex1("FRC staged into xy", kG575PPOpFRC, {v2}, {{0.0f, 0.25f, 0, 0}}, 0x3, kWZYX),
        Vertex1("MOV folded", kG575PPOpMOV, {v1}, Reverse(kV1), 0xF, kWZYX),
        Vertex1("ADD folded into yw", kG575PPOpADD, {v3, v4}, {{0, -1, 0, 2.25f}}, 0xA, kWZYX),
        Vertex1("SUB folded", kG575PPOpSUB, {v3, v4}, Reverse({{1.75f, -7, 2, 8}}), 0xF, kWZYX),
        Vertex1("DIV folded", kG575PPOpDIV, {v3, v5}, Reverse({{8, -1, 0.03125f, -kInf}}), 0xF,
                kWZYX),
        Vertex1("DP3 staged", kG575PPOpDP3, {v3, v4}, {{-12.25f, -12.25f, -12.25f, -12.25f}}, 0xF,
                kWZYX),
        // A rotation (yzwx) folded through wzyx: the two do not commute, so the composition's
        // order shows (v.yzwx.wzyx = v.xwzy, where the other order reads v.zyxw).
        Vertex1("MOV of a rotation folded", kG575PPOpMOV, {S(kAttr, 1, kYZWX)},
                {{1.5f, 4, -0.0f, -2.5f}}, 0xF, kWZYX),
        Vertex1("ADD of a rotation folded", kG575PPOpADD, {S(kAttr, 3, kYZWX), v4},
                {{10, 14.5f, 3.5f, -3.75f}}, 0xF, kWZYX),
        // ALL's four-component product reads S0.zwzw: of v3.yzwx that is v3.wxwx.
        Vertex1("ALL of a rotation", kG575PPOpALL, {S(kAttr, 3, kYZWX)}, {{-64, 0, 0, 0}}, 0x1),

        // Arithmetic opcodes.
        Vertex1("ANL", kG575PPOpANL, {v3, v4}, {{0.5f, -12, -0.75f, 128}}),
        Vertex1("ORL", kG575PPOpORL, {v3, v4}, {{1, 0, 0, 1}}),
        Vertex1("XRL", kG575PPOpXRL, {v3, v4}, {{1.75f, 7, 2, 8}}),
        Vertex1("DOT of four", kG575PPOpDOT, {v3, v4}, {{115.75f, 115.75f, 115.75f, 115.75f}}),
        Vertex1("DOT of three", kG575PPOpDOT, {Components(v3, 3), v4},
                {{-12.25f, -12.25f, -12.25f, -12.25f}}),
        Vertex1("DOT of two", kG575PPOpDOT, {Components(v3, 2), v4},
                {{-11.5f, -11.5f, -11.5f, -11.5f}}),
        Vertex1("DP4", kG575PPOpDP4, {v3, v4}, {{115.75f, 115.75f, 115.75f, 115.75f}}),
        Vertex1("DPH", kG575PPOpDPH, {v3, v4}, {{-4.25f, -4.25f, -4.25f, -4.25f}}),
        Vertex1("MIN", kG575PPOpMIN, {v3, v4}, {{0.25f, -4, -1.5f, 8}}),
        Vertex1("MAX", kG575PPOpMAX, {v3, v4}, {{2, 3, 0.5f, 16}}),
        Vertex1("XPD", kG575PPOpXPD, {v3, v4}, {{4.5f, 3.125f, 7, 0}}, 0x7),
        Vertex1("POW", kG575PPOpPOW, {v5, S(kAttr, 3, 0x00)}, {{0.0625f, 16, 256, 0}}),
        Vertex1("LRP", kG575PPOpLRP, {S(kAttr, 5, 0x00), v3, v4}, {{0.6875f, 1.25f, -1, 10}}),
        Vertex1("CLM", kG575PPOpCLM, {v3, v4, v5}, {{0.25f, 3, 0.5f, -0.0f}}),
        Vertex1("MOD", kG575PPOpMOD, {v4, v5}, {{0, 3, 14.5f, 0}}, 0x7),
        Vertex1("EXPE", kG575PPOpEXPE, {S(kAttr, 1, 0x00)},
                Map(kV1, [=](float) { return std::pow(e, 1.5f); })),
        Vertex1("EXPE of integers", kG575PPOpEXPE, {S(kAttr, 4, 0x55)},
                Map(kV1, [=](float) { return std::pow(e, 3.0f); })),
        Vertex1("LOGE", kG575PPOpLOGE, {v5}, {{-2 * ln2, 2 * ln2, 4 * ln2, 0}}, 0x7),
    };

    // Colour results with the clamp-colour flags.
    for (const auto& [name, key, reg] : std::vector<std::tuple<std::string, uint64_t, uint16_t>>{
             {"colour clamped", 1ull << 7, 5},
             {"secondary colour clamped", 1ull << 8, 6},
             {"colour not clamped by the secondary flag", 1ull << 8, 5}})
    {
        // The name decides the expected value: one containing "not" expects kV4 unchanged,
        // otherwise kV4 clamped to (0.25, 1, 0, 1). Renaming a case can therefore flip its
        // expectation, since the search also matches inside a longer word.
        const bool clamped = name.find("not") == std::string::npos;
        // Result 5 is the primary colour and comes out as IR output 2, result 6 is the secondary
        // one and comes out as 3. The third row sets the secondary flag but writes the primary
        // colour, so a translation that mixed up the two bits would clamp where it should not.
        cases.push_back({name,
                         kGLDStageVertex,
                         key,
                         [reg = reg]
                         {
                             PPStreamBuilder b = VertexFrame();
                             Op(b, kG575PPOpMOV, D(kOut, reg), {S(kAttr, 4)});
                             return b;
                         },
                         {{reg == 5 ? 2u : 3u, clamped ? V4{{0.25f, 1, 0, 1}} : kV4}}});
    }

    // Temporary and parameter arrays, with constant and relative indices.
    cases.push_back({"temporary array, constant indices",
                     kGLDStageVertex,
                     0,
                     []
                     {
                         PPStreamBuilder b = VertexFrame();
                         // Both bounds are inclusive: r2 to r5 form the array. r3 and r5 are
                         // written and read back by constant index, so the two must not land on
                         // one element.
                         b.AddTemporaryArray(2, 5);
                         Op(b, kG575PPOpMOV, D(kTemp, 3), {S(kAttr, 1)});
                         Op(b, kG575PPOpMOV, D(kTemp, 5), {S(kAttr, 2)});
                         Op(b, kG575PPOpMOV, D(kOut, 1), {S(kTemp, 3)});
                         Op(b, kG575PPOpMOV, D(kOut, 2), {S(kTemp, 5)});
                         return b;
                     },
                     {{5, kV1}, {6, kV2}}});
    // A0.x is 2 for this case, placed there by RunCase, since the program itself has no address
    // load. One relative read and one relative write are each checked against an access by
    // constant index.
    cases.push_back({"temporary array, relative indices",
                     kGLDStageVertex,
                     0,
                     []
                     {
                         PPStreamBuilder b = VertexFrame();
                         b.AddTemporaryArray(2, 5);
                         Op(b, kG575PPOpMOV, D(kTemp, 3), {S(kAttr, 1)});
                         Op(b, kG575PPOpMOV, D(kTemp, 4), {S(kAttr, 2)});
                         // r[2 + A0.x] with A0.x = 2 is r4; r[3 + A0.x] is r5.
                         Op(b, kG575PPOpMOV, D(kOut, 1), {Relative(S(kTemp, 2))});
                         // The relative write lands in r[3 + 2] = r5. The next instruction reads
                         // r5 by constant index, so both kinds of access have to agree on where
                         // the element lives.
                         Op(b, kG575PPOpMOV, RelativeD(D(kTemp, 3)), {S(kAttr, 4)});
                         Op(b, kG575PPOpMOV, D(kOut, 2), {S(kTemp, 5)});
                         return b;
                     },
                     {{5, kV2}, {6, kV4}},
                     2});
    cases.push_back(
        {"parameter array, constant and relative indices",
         kGLDStageVertex,
         0,
         []
         {
             PPStreamBuilder b = VertexFrame();
             // The array is p4 to p7, both ends included. With A0.x = 2 the largest index used
             // below is 4 + 1 + 2 = 7, its last element.
             b.AddParameterArray(4, 7);
             // p[4 + A0.x] with A0.x = 2 is p6; with offset 1, p7.
             Op(b, kG575PPOpMOV, D(kOut, 1), {Relative(S(kParam, 4))});
             Op(b, kG575PPOpMOV, D(kOut, 2), {S(kParam, 5)});
             Op(b, kG575PPOpMOV, D(kOut, 3), {Relative(S(kParam, 4), 1)});
             // p0 lies outside the array and the second operand is p[4 - 1 + 2] = p5, so one
             // instruction mixes a plain parameter with an indexed one. The sum is (1 + 1, 2 + 4,
             // 3 - 2, 4 + 8) = (2, 6, 1, 12).
             Op(b, kG575PPOpADD, D(kOut, 4), {S(kParam, 0), Relative(S(kParam, 4), -1)});
             return b;
         },
         {{5, kLocals[6]},
          {6, kLocals[5]},
          {7, kLocals[7]},
          {8, Map(kLocals[0], kLocals[5], [](float a, float b) { return a + b; })}},
         2});

    // Literals: folded outside arrays (negation, swizzle, integers), read from the stream
    // inside one.
    cases.push_back({"literals",
                     kGLDStageVertex,
                     0,
                     []
                     {
                         PPStreamBuilder b = VertexFrame();
                         const uint16_t lit = uint16_t(b.AddLiteralParameter(0.5f, -2, 3, 1));
                         PPParameter integer = PPParameter::OfKind(kG575PPParamLiteral);
                         // AddLiteral stores raw words and returns the literal's index, not a
                         // parameter's. The words 7, -2 (as two's complement), 0 and 5 are
                         // integers, and the int type set on the next line is what makes them
                         // arrive in the shader as 7.0, -2.0, 0 and 5.0.
                         integer.literal = uint16_t(b.AddLiteral(7, uint32_t(-2), 0, 5));
                         integer.declaration.type = kG575PPTypeInt;
                         const uint16_t intLit = uint16_t(b.AddParameter(integer));
                         // Declared directly before the next literal so that the two occupy
                         // neighbouring parameters, as an array's elements must. Its index is
                         // inArray - 1.
                         b.AddParameter(PPParameter::Local(8));
                         const uint16_t inArray =
                             uint16_t(b.AddLiteralParameter(0.25f, 0.5f, 0.75f, 1));
                         b.AddParameterArray(uint16_t(inArray - 1), inArray);
                         Op(b, kG575PPOpADD, D(kOut, 1), {S(kAttr, 3), S(kParam, lit)});
                         // The swizzle picks (1, 3, -2, 0.5) out of the literal and the negation
                         // follows, giving (-1, -3, 2, -0.5).
                         Op(b, kG575PPOpMOV, D(kOut, 2), {Neg(S(kParam, lit, kWZYX))});
                         Op(b, kG575PPOpMOV, D(kOut, 3), {S(kParam, intLit)});
                         // Both operands come from the array: the literal (0.25, 0.5, 0.75, 1) and
                         // local 8, (3, -3, 6, -6). The product is (0.75, -1.5, 4.5, -6).
                         Op(b, kG575PPOpMUL, D(kOut, 4),
                            {S(kParam, inArray), S(kParam, uint16_t(inArray - 1))});
                         return b;
                     },
                     {{5, {{2.5f, -6, 3.5f, 17}}},
                      {6, {{-1, -3, 2, -0.5f}}},
                      {7, {{7, -2, 0, 5}}},
                      {8, {{0.75f, -1.5f, 4.5f, -6}}}}});

    // Matrix forms.
    const auto mat = [](std::function<void(PPStreamBuilder&)> body)
    {
        // Returns a builder that starts from a fresh VertexFrame and lets the body add its
        // instructions. The body is captured by copy because the returned function outlives this
        // call.
        return [body]
        {
            PPStreamBuilder b = VertexFrame();
            body(b);
            return b;
        };
    };
    cases.push_back({"MOV of a matrix", kGLDStageVertex, 0,
                     mat(
                         [](PPStreamBuilder& b)
                         {
                             Op(b, kG575PPOpMOV, MatrixD(0), {Matrix(kParam, 0)});
                             OutputMatrix(b);
                         }),
                     MatrixOutputs([](int j) { return MatrixColumn(0, j); })});
    cases.push_back({"MOV of a matrix through wzyx", kGLDStageVertex, 0,
                     mat(
                         [](PPStreamBuilder& b)
                         {
                             // The reversal happens within a column: result 1 is (4, 3, 2, 1),
                             // still column 0 of M.
                             Op(b, kG575PPOpMOV, MatrixD(0, kWZYX), {Matrix(kParam, 0)});
                             OutputMatrix(b);
                         }),
                     MatrixOutputs([](int j) { return Reverse(MatrixColumn(0, j)); })});
    cases.push_back(
        {"ADD of matrices", kGLDStageVertex, 0,
         mat(
             [](PPStreamBuilder& b)
             {
                 Op(b, kG575PPOpADD, MatrixD(0), {Matrix(kParam, 0), Matrix(kParam, 4)});
                 OutputMatrix(b);
             }),
         MatrixOutputs(
             [](int j)
             { return Map(kLocals[j], kLocals[4 + j], [](float a, float b) { return a + b; }); })});
    cases.push_back(
        {"SUB of matrices", kGLDStageVertex, 0,
         mat(
             [](PPStreamBuilder& b)
             {
                 Op(b, kG575PPOpSUB, MatrixD(0), {Matrix(kParam, 0), Matrix(kParam, 4)});
                 OutputMatrix(b);
             }),
         MatrixOutputs(
             [](int j)
             { return Map(kLocals[j], kLocals[4 + j], [](float a, float b) { return a - b; }); })});
    // The translation divides by multiplying with a reciprocal. The entries of N are powers of
    // two, so their reciprocals are exact and the product equals a / b: column 0 is (1 / 0.5, 2 /
    // -1, 3 / 2, 4 / 0.25) = (2, -2, 1.5, 16).
    cases.push_back(
        {"DIV of matrices", kGLDStageVertex, 0,
         mat(
             [](PPStreamBuilder& b)
             {
                 Op(b, kG575PPOpDIV, MatrixD(0), {Matrix(kParam, 0), Matrix(kParam, 4)});
                 OutputMatrix(b);
             }),
         MatrixOutputs(
             [](int j)
             { return Map(kLocals[j], kLocals[4 + j], [](float a, float b) { return a / b; }); })});
    // Runs each product twice, with a destination that shares no register with its operands and
    // with one that overwrites the first operand. Both must give the same values, so a translation
    // that wrote a column or channel before its last read would fail the aliased run.
    for (bool aliased : {false, true})
    {
        const std::string suffix = aliased ? ", aliased" : "";
        const auto product = [](float a, float b) { return a * b; };
        // Aliasing compares register indices only: r1 is neither p0 nor p4, r0 is p0's.
        cases.push_back(
            {"MLC" + suffix, kGLDStageVertex, 0,
             mat(
                 [aliased](PPStreamBuilder& b)
                 {
                     const uint16_t d = aliased ? 0 : 1;
                     PPSource first = Matrix(kParam, 0);
                     // Copies M into r0 to r3 and uses that copy as the first operand, so the
                     // destination r0 is now the same register as the operand and not merely the
                     // same number.
                     if (aliased)
                     {
                         Op(b, kG575PPOpMOV, MatrixD(0), {Matrix(kParam, 0)});
                         first = Matrix(kTemp, 0);
                     }
                     Op(b, kG575PPOpMLC, MatrixD(d), {first, Matrix(kParam, 4)});
                     // The result starts at r1 in the plain run and at r0 in the aliased one, so
                     // the moves to the outputs must start at d too.
                     OutputMatrix(b, d);
                 }),
             MatrixOutputs([product](int j) { return Map(kLocals[j], kLocals[4 + j], product); })});
        // Channel i is the dot of the vector with column i of M. With kV1 the first is 1.5 - 5 - 0
        // + 16 = 12.5 and the second is 7.5 - 15 - 0 + 32 = 24.5.
        cases.push_back({"MUL vector by matrix" + suffix,
                         kGLDStageVertex,
                         0,
                         mat(
                             [aliased](PPStreamBuilder& b)
                             {
                                 // The aliased run puts the vector in r6, which is also the
                                 // destination. Storing the first dot straight into r6.x would
                                 // spoil the vector for the other three.
                                 if (aliased)
                                 {
                                     Op(b, kG575PPOpMOV, D(kTemp, 6), {S(kAttr, 1)});
                                 }
                                 Op(b, kG575PPOpMUL, D(kTemp, 6),
                                    {aliased ? S(kTemp, 6) : S(kAttr, 1), Matrix(kParam, 0)});
                                 Op(b, kG575PPOpMOV, D(kOut, 1), {S(kTemp, 6)});
                             }),
                         {{5,
                           {{Dot(kV1, kLocals[0], 4), Dot(kV1, kLocals[1], 4),
                             Dot(kV1, kLocals[2], 4), Dot(kV1, kLocals[3], 4)}}}}});
        cases.push_back({"MUL matrix by matrix" + suffix, kGLDStageVertex, 0,
                         mat(
                             [aliased](PPStreamBuilder& b)
                             {
                                 const uint16_t d = aliased ? 0 : 1;
                                 PPSource first = Matrix(kParam, 0);
                                 if (aliased)
                                 {
                                     Op(b, kG575PPOpMOV, MatrixD(0), {Matrix(kParam, 0)});
                                     first = Matrix(kTemp, 0);
                                 }
                                 Op(b, kG575PPOpMUL, MatrixD(d), {first, Matrix(kParam, 4)});
                                 OutputMatrix(b, d);
                             }),
                         MatrixOutputs([](int j) { return ProductColumn(0, 4, j); })});
    }
    cases.push_back(
        {"MUL vector by matrix through wzyx",
         kGLDStageVertex,
         0,
         mat(
             [](PPStreamBuilder& b)
             {
                 // The swizzle acts on the finished vector of four dots, so the dot with column 0
                 // ends up in w.
                 Op(b, kG575PPOpMUL, D(kTemp, 6, 0xF, kWZYX), {S(kAttr, 1), Matrix(kParam, 0)});
                 Op(b, kG575PPOpMOV, D(kOut, 1), {S(kTemp, 6)});
             }),
         {{5, Reverse({{Dot(kV1, kLocals[0], 4), Dot(kV1, kLocals[1], 4), Dot(kV1, kLocals[2], 4),
                        Dot(kV1, kLocals[3], 4)}})}}});
    cases.push_back(
        {"MUL vector by a three-column matrix",
         kGLDStageVertex,
         0,
         mat(
             [](PPStreamBuilder& b)
             {
                 // Three columns give three dots of three components, beginning with 1.5 - 5 - 0 =
                 // -3.5. r6.w is left unwritten, and the 0 expected there is what the move reads
                 // from it.
                 Op(b, kG575PPOpMUL, D(kTemp, 6), {S(kAttr, 1), Matrix(kParam, 0, 3)});
                 Op(b, kG575PPOpMOV, D(kOut, 1), {S(kTemp, 6)});
             }),
         {{5, {{Dot(kV1, kLocals[0], 3), Dot(kV1, kLocals[1], 3), Dot(kV1, kLocals[2], 3), 0}}}}});
    // The hand value of M times kV3 as a sum of columns weighted by the vector's components. Its x
    // is 1 * 2 + 5 * -4 + 9 * 0.5 + 13 * 16 = 194.5.
    V4 matrixTimesV3 = {{0, 0, 0, 0}};
    for (int k = 0; k < 4; ++k)
    {
        for (int c = 0; c < 4; ++c)
        {
            matrixTimesV3.c[c] += kLocals[k][c] * kV3[k];
        }
    }
    for (bool aliased : {false, true})
    {
        const std::string suffix = aliased ? ", aliased" : "";
        // Aliased: the destination is the vector operand, read in every step.
        cases.push_back({"MUL matrix by vector" + suffix,
                         kGLDStageVertex,
                         0,
                         mat(
                             [aliased](PPStreamBuilder& b)
                             {
                                 if (aliased)
                                 {
                                     Op(b, kG575PPOpMOV, D(kTemp, 6), {S(kAttr, 3)});
                                 }
                                 // The matrix comes first here, which turns the operation from
                                 // dots with columns into a weighted sum of columns. In the
                                 // aliased run r6 holds the weights until the last step, so
                                 // partial sums cannot be kept there.
                                 Op(b, kG575PPOpMUL, D(kTemp, 6),
                                    {Matrix(kParam, 0), aliased ? S(kTemp, 6) : S(kAttr, 3)});
                                 Op(b, kG575PPOpMOV, D(kOut, 1), {S(kTemp, 6)});
                             }),
                         {{5, matrixTimesV3}}});
        // The destination swizzle folded into the columns of S0.
        cases.push_back({"MUL matrix by matrix through wzyx" + suffix, kGLDStageVertex, 0,
                         mat(
                             [aliased](PPStreamBuilder& b)
                             {
                                 const uint16_t d = aliased ? 0 : 1;
                                 PPSource first = Matrix(kParam, 0);
                                 if (aliased)
                                 {
                                     Op(b, kG575PPOpMOV, MatrixD(0), {Matrix(kParam, 0)});
                                     first = Matrix(kTemp, 0);
                                 }
                                 // The swizzle may be folded into the columns of the first
                                 // operand, because reversing each of those columns reverses their
                                 // weighted sum. Folding it into the second operand would swap the
                                 // weights and give another matrix.
                                 Op(b, kG575PPOpMUL, MatrixD(d, kWZYX), {first, Matrix(kParam, 4)});
                                 OutputMatrix(b, d);
                             }),
                         MatrixOutputs([](int j) { return Reverse(ProductColumn(0, 4, j)); })});
        // Aliased: the destination is the matrix operand, each column read before it is
        // written.
        cases.push_back(
            {"MUL scalar by matrix" + suffix, kGLDStageVertex, 0,
             mat(
                 [aliased](PPStreamBuilder& b)
                 {
                     PPSource second = Matrix(kParam, 0);
                     if (aliased)
                     {
                         Op(b, kG575PPOpMOV, MatrixD(0), {Matrix(kParam, 0)});
                         second = Matrix(kTemp, 0);
                     }
                     // Replicating x gives the scalar kV3[0] = 2, hence the doubled columns in the
                     // hand value. Both runs write r0 to r3; they differ in whether the matrix is
                     // read from the parameters or from those same temporaries.
                     Op(b, kG575PPOpMUL, MatrixD(0), {Scalar(S(kAttr, 3, 0x00)), second});
                     OutputMatrix(b);
                 }),
             MatrixOutputs([](int j) { return Map(kLocals[j], [](float a) { return 2 * a; }); })});
    }

    // Fragment programs: draw buffers and broadcast.
    cases.push_back({"one colour into draw buffers 0 and 2",
                     kGLDStageFragment,
                     0x5ull << 32,
                     []
                     {
                         // The key's mask 0x5 names draw buffers 0 and 2, yet the expected IR
                         // outputs are 0 and 1: the outputs are numbered by counting the set bits
                         // and not by draw buffer. A single colour result is copied to each of
                         // them.
                         PPStreamBuilder b = FragmentFrame();
                         Op(b, kG575PPOpMUL, D(kOut, 0), {S(kAttr, 0), S(kAttr, 1)});
                         return b;
                     },
                     {{0, {{0.5f, -12, -0.75f, 128}}}, {1, {{0.5f, -12, -0.75f, 128}}}}});
    cases.push_back({"one staged colour into draw buffers 1 to 3",
                     kGLDStageFragment,
                     0xEull << 32,
                     []
                     {
                         // FRC cannot take the destination swizzle directly and needs a temporary.
                         // That staged value must still reach all three outputs selected by mask
                         // 0xE, so each expects the reversed (0.25, 0, 0.5, 0).
                         PPStreamBuilder b = FragmentFrame();
                         Op(b, kG575PPOpFRC, D(kOut, 0, 0xF, kWZYX), {S(kAttr, 1)});
                         return b;
                     },
                     {{0, Reverse({{0.25f, 0, 0.5f, 0}})},
                      {1, Reverse({{0.25f, 0, 0.5f, 0}})},
                      {2, Reverse({{0.25f, 0, 0.5f, 0}})}}});
    cases.push_back({"draw buffers option: outputs in turn, the last one dropped",
                     kGLDStageFragment,
                     0x6ull << 32,
                     []
                     {
                         // Three colours and a depth result, but mask 0x6 selects two draw
                         // buffers. Colours 0 and 1 become IR outputs 0 and 1, colour 2 has no
                         // output left and is dropped, and depth stays at IR output 8.
                         PPStreamBuilder b = FragmentFrame(3, true);
                         b.AddOption(kG575PPOptionDrawBuffers);
                         Op(b, kG575PPOpMOV, D(kOut, 0), {S(kAttr, 0)});
                         Op(b, kG575PPOpMOV, D(kOut, 1), {S(kAttr, 1)});
                         Op(b, kG575PPOpMOV, D(kOut, 2), {S(kAttr, 1)});
                         // The swizzle 0xAA replicates z, so depth is kV3's 0.5. The expected mask
                         // of 0x1 says that the depth output receives its x channel alone.
                         Op(b, kG575PPOpMOV, D(kOut, 3), {S(kAttr, 0, 0xAA)});
                         return b;
                     },
                     {{0, kV3}, {1, kV4}, {8, {{0.5f, 0, 0, 0}}, 0x1}}});
    cases.push_back({"FWD on a quad",
                     kGLDStageFragment,
                     0,
                     []
                     {
                         // FWD adds the absolute derivatives. For (3x + 5y, -2x, 4y, 7) these are
                         // (3, 2, 0, 0) across and (5, 0, 4, 0) down, which makes (8, 2, 4, 0).
                         PPStreamBuilder b = FragmentFrame();
                         Op(b, kG575PPOpFWD, D(kOut, 0), {S(kAttr, 0)});
                         return b;
                     },
                     {{0, {{8, 2, 4, 0}}}},
                     -1,
                     true});
    cases.push_back({"FWD staged on a quad",
                     kGLDStageFragment,
                     0,
                     []
                     {
                         PPStreamBuilder b = FragmentFrame();
                         // 0xE1 swaps x and y, turning the sums into (2, 8, 4, 0). The negation
                         // disappears in the absolute values, and the destination swizzle then
                         // reverses the vector to (0, 4, 8, 2).
                         Op(b, kG575PPOpFWD, D(kOut, 0, 0xF, kWZYX), {Neg(S(kAttr, 0, 0xE1))});
                         return b;
                     },
                     {{0, {{0, 4, 8, 2}}}},
                     -1,
                     true});
    return cases;
}

// Vertex programs of one instruction writing result 1 (IR output 5), its sources read from
// the program's literals; `literals` become parameters 8, 9, ... in order.
MeaningCase VertexLiterals(const std::string& name, std::vector<V4> literals,
                           std::function<void(PPStreamBuilder&)> body, std::vector<Expect> outputs)
{
    return {name, kGLDStageVertex, 0,
            [=]
            {
                PPStreamBuilder b = VertexFrame();
                // The literals must be added before the body runs: the body refers to them by
                // fixed index, from p8 on, right after the frame's eight locals.
                for (const V4& l : literals)
                {
                    b.AddLiteralParameter(l[0], l[1], l[2], l[3]);
                }
                body(b);
                return b;
            },
            std::move(outputs)};
}

// A scalar destination asks SEQ or SNE for one boolean. The mask stays as it was, so with 0xF that
// one value is expected in all four channels.
PPDestination ScalarD(PPDestination d)
{
    d.components = 1;
    return d;
}

// Comparison, selection, rearrangement, built-in functions, derivatives, counted loops and
// subroutines.
std::vector<MeaningCase> FlowAndComparisonCases()
{
    const PPSource v1 = S(kAttr, 1);
    const PPSource v3 = S(kAttr, 3);
    const PPSource v4 = S(kAttr, 4);
    // p8 = (1.5, 0, 0, 4) against v1 = (1.5, -2.5, -0, 4): equal, below, -0 against +0, equal.
    const PPSource p8 = S(kParam, 8);
    // p9 and p10 are bare indices made in advance. They are valid in cases that pass at least two
    // or three literals; in other programs those parameters are not declared.
    const PPSource p9 = S(kParam, 9);
    const PPSource p10 = S(kParam, 10);
    // p8 supplies equal, unequal and signed-zero components against v1. p9 equals v1 in x, y and z
    // and differs in w, so a compare of three components must call them equal while one that
    // looked at w would not.
    const std::vector<V4> compared = {{{1.5f, 0, 0, 4}}, {{1.5f, -2.5f, 0, 99}}};
    const PPDestination o5 = D(kOut, 1);
    // Builds the body of a one-instruction program writing result 1. The sources are copied to a
    // vector, and the inner lambda captures by value, o5 included, since it runs after this
    // function has returned.
    const auto one = [&](uint8_t opcode, std::initializer_list<PPSource> s)
    {
        const std::vector<PPSource> sources(s);
        return [=](PPStreamBuilder& b)
        {
            PPInstruction& in = b.AddInstruction(opcode).Destination(o5);
            for (const PPSource& source : sources)
            {
                in.Source(source);
            }
        };
    };
    // RFL reflects v3 at the normal (0, 1, 0, 0): v3 - 2 * (-4) * normal turns y from -4 into 4.
    // DISTANCE is the length of (3, 4, 0) = 5, and its scalar form takes |1 - 6| = 5. SMS between
    // the edges 0 and 4 gives for 1 the fraction t = 0.25 and t * t * (3 - 2t) = 0.15625; the
    // values -1 and 5 lie outside and clamp to 0 and 1.
    std::vector<MeaningCase> cases = {
        VertexLiterals("SGE at equal values and zeros", compared, one(kG575PPOpSGE, {v1, p8}),
                       {{5, {{1, 0, 1, 1}}}}),
        VertexLiterals("SGT at equal values and zeros", compared, one(kG575PPOpSGT, {v1, p8}),
                       {{5, {{0, 0, 0, 0}}}}),
        VertexLiterals("SLE at equal values and zeros", compared, one(kG575PPOpSLE, {v1, p8}),
                       {{5, {{1, 1, 1, 1}}}}),
        VertexLiterals("SLT at equal values and zeros", compared, one(kG575PPOpSLT, {v1, p8}),
                       {{5, {{0, 1, 0, 0}}}}),
        Vertex1("SGE", kG575PPOpSGE, {v3, v4}, {{1, 0, 1, 1}}),
        Vertex1("SLT", kG575PPOpSLT, {v3, v4}, {{0, 1, 0, 0}}),
        // Component-wise with a vector destination.
        VertexLiterals("SEQ component-wise", compared, one(kG575PPOpSEQ, {v1, p8}),
                       {{5, {{1, 0, 1, 1}}}}),
        VertexLiterals("SNE component-wise", compared, one(kG575PPOpSNE, {v1, p8}),
                       {{5, {{0, 1, 0, 0}}}}),
        // Scalar destination and scalar operand: one compare.
        VertexLiterals(
            "SEQ scalar, equal", compared,
            [=](PPStreamBuilder& b) {
                // Both operands replicate x: 1.5 against 1.5. The scalar marks on destination and
                // S1 reduce it to one compare, whose result fills the four channels.
                Op(b, kG575PPOpSEQ, ScalarD(o5), {S(kAttr, 1, 0x00), Scalar(S(kParam, 8, 0x00))});
            },
            {{5, {{1, 1, 1, 1}}}}),
        VertexLiterals(
            "SNE scalar, equal", compared,
            [=](PPStreamBuilder& b) {
                Op(b, kG575PPOpSNE, ScalarD(o5), {S(kAttr, 1, 0x00), Scalar(S(kParam, 8, 0x00))});
            },
            {{5, {{0, 0, 0, 0}}}}),
        VertexLiterals(
            "SNE scalar, different", compared,
            [=](PPStreamBuilder& b) {
                // The same compare on y, where v1 has -2.5 and p8 has 0.
                Op(b, kG575PPOpSNE, ScalarD(o5), {S(kAttr, 1, 0x55), Scalar(S(kParam, 8, 0x55))});
            },
            {{5, {{1, 1, 1, 1}}}}),
        // Whole vectors of three into one boolean: v1 and p9 differ only in w.
        VertexLiterals("SEQ of vec3, equal", compared,
                       [=](PPStreamBuilder& b) {
                           Op(b, kG575PPOpSEQ, ScalarD(o5), {v1, Components(p9, 3)});
                       },
                       {{5, {{1, 1, 1, 1}}}}),
        VertexLiterals("SEQ of vec3, different", compared,
                       [=](PPStreamBuilder& b) {
                           // x matches, z compares -0 with +0 and so matches as well, and y alone
                           // differs. One difference has to be enough to make the whole comparison
                           // false.
                           Op(b, kG575PPOpSEQ, ScalarD(o5), {v1, Components(p8, 3)});
                       },
                       {{5, {{0, 0, 0, 0}}}}),
        VertexLiterals("SNE of vec3, equal", compared,
                       [=](PPStreamBuilder& b) {
                           Op(b, kG575PPOpSNE, ScalarD(o5), {v1, Components(p9, 3)});
                       },
                       {{5, {{0, 0, 0, 0}}}}),
        VertexLiterals("SNE of vec3, different", compared,
                       [=](PPStreamBuilder& b) {
                           Op(b, kG575PPOpSNE, ScalarD(o5), {v1, Components(p8, 3)});
                       },
                       {{5, {{1, 1, 1, 1}}}}),
        // Matrices of two columns: each column pair is compared.
        VertexLiterals(
            "SEQ of matrices, equal", {},
            [=](PPStreamBuilder& b) {
                Op(b, kG575PPOpSEQ, ScalarD(o5), {Matrix(kParam, 0, 2), Matrix(kParam, 0, 2)});
            },
            {{5, {{1, 1, 1, 1}}}}),
        VertexLiterals(
            "SEQ of matrices differing in the second column", {},
            [=](PPStreamBuilder& b) {
                Op(b, kG575PPOpSEQ, ScalarD(o5), {Matrix(kParam, 0, 2), Matrix(kParam, 4, 2)});
            },
            {{5, {{0, 0, 0, 0}}}}),
        VertexLiterals(
            "SNE of matrices, equal", {},
            [=](PPStreamBuilder& b) {
                Op(b, kG575PPOpSNE, ScalarD(o5), {Matrix(kParam, 0, 2), Matrix(kParam, 0, 2)});
            },
            {{5, {{0, 0, 0, 0}}}}),
        // -0.0 is not below 0: z takes S2.
        Vertex1("CMP on -0", kG575PPOpCMP, {v1, v3, v4}, {{0.25f, -4, -1.5f, 8}}),
        // Extended swizzles: w, -x, -1, 1; then 0, -z (of -0), y through S0's own swizzle, -y.
        VertexLiterals("SWZ", {},
                       [=](PPStreamBuilder& b)
                       {
                           // Selectors 0 to 3 take a component, 4 to 7 take the same components
                           // negated, 8 is the constant 1, 9 is 0 and 10 is -1. From v1 the
                           // selectors 3, 4, 10, 8 make (4, -1.5, -1, 1).
                           b.AddInstruction(kG575PPOpSWZ)
                               .Destination(o5)
                               .Source(v1)
                               .ExtendedSwizzle(3, 4, 10, 8);
                           // The ordinary swizzle applies first: v1.wzyx is (4, -0, -2.5, 1.5).
                           // Selectors 9, 5, 2, 7 then give 0, the negated y (+0), z (-2.5) and
                           // the negated w (-1.5).
                           b.AddInstruction(kG575PPOpSWZ)
                               .Destination(D(kOut, 2))
                               .Source(S(kAttr, 1, kWZYX))
                               .ExtendedSwizzle(9, 5, 2, 7);
                       },
                       {{5, {{4, -1.5f, -1, 1}}}, {6, {{0, 0.0f, -2.5f, -1.5f}}}}),
        Vertex1("DST", kG575PPOpDST, {v3, v4}, {{1, -12, 0.5f, 8}}),
        VertexLiterals("RFL", {{{0, 1, 0, 0}}}, one(kG575PPOpRFL, {v3, p8}),
                       {{5, {{2, 4, 0.5f, 16}}}}),
        // dot(v1, v4) = 24.875.
        Vertex1("FFW, facing away", kG575PPOpFFW, {v3, v4, v1}, {{-2, 4, -0.5f, -16}}),
        Vertex1("FFW, facing", kG575PPOpFFW, {v3, v4, Neg(v1)}, {{2, -4, 0.5f, 16}}),
        VertexLiterals("DISTANCE", {{{1, 2, 3, 0}}, {{4, 6, 3, 0}}},
                       one(kG575PPOpDISTANCE, {p8, p9}), {{5, {{5, 5, 5, 5}}}}),
        VertexLiterals("DISTANCE of scalars", {{{1, 2, 3, 0}}, {{4, 6, 3, 0}}},
                       one(kG575PPOpDISTANCE, {Scalar(S(kParam, 8, 0x00)), S(kParam, 9, 0x55)}),
                       {{5, {{5, 5, 5, 5}}}}),
        VertexLiterals("SMS", {{{0, 0, 0, 0}}, {{4, 4, 4, 4}}, {{-1, 1, 2, 5}}},
                       one(kG575PPOpSMS, {p8, p9, p10}), {{5, {{0, 0.15625f, 0.5f, 1}}}}),
        // Head-on through a ratio of 1; total reflection (b < 0) at a ratio of 2.
        VertexLiterals("RFR straight through", {{{0, -1, 0, 0}}, {{0, 1, 0, 0}}, {{1, 1, 1, 1}}},
                       one(kG575PPOpRFR, {p8, p9, p10}), {{5, {{0, -1, 0, 0}}}}),
        VertexLiterals("RFR with b below 0", {{{1, 0, 0, 0}}, {{0, 1, 0, 0}}, {{2, 2, 2, 2}}},
                       one(kG575PPOpRFR, {p8, p9, p10}), {{5, {{0, 0, 0, 0}}}}),
    };

    // SEL and DSL for indices 0 to 3 and out of range (4, -1, 1.5): p8 holds the indices.
    const std::vector<V4> indices = {{{0, 1, 2, 3}}, {{4, -1, 1.5f, 0}}};
    // k from 0 to 3 walks the valid indices in p8. k from 4 to 6 walks x, y and z of p9, which
    // hold 4, -1 and 1.5: above the range, below it, and between two components.
    for (uint16_t k = 0; k < 7; ++k)
    {
        const uint16_t lit = k < 4 ? 8 : 9;
        // Multiplying by 0x55 copies a two-bit component number into all four channel fields. For
        // k = 5 it is 1 * 0x55, the swizzle yyyy, which reads -1 from p9.
        const uint8_t replicate = uint8_t((k % 4) * 0x55);
        const bool inRange = k < 4;
        const V4 picked = {{inRange ? kV3[k] : 0, inRange ? kV3[k] : 0, inRange ? kV3[k] : 0,
                            inRange ? kV3[k] : 0}};
        cases.push_back(VertexLiterals("SEL index " + std::to_string(k), indices,
                                       one(kG575PPOpSEL, {v3, S(kParam, lit, replicate)}),
                                       {{5, picked}}));
        // DSL replaces the indexed component of its destination and keeps the others. Without a
        // valid index nothing changes, so the expected vector stays kV4.
        V4 deposited = kV4;
        if (inRange)
        {
            deposited.c[k] = kV3[k];
        }
        cases.push_back(
            VertexLiterals("DSL index " + std::to_string(k), indices,
                           [=](PPStreamBuilder& b)
                           {
                               // The destination is loaded with v4 first because DSL keeps the
                               // components it does not replace. The result is then moved to the
                               // output as a whole.
                               Op(b, kG575PPOpMOV, D(kTemp, 0), {v4});
                               Op(b, kG575PPOpDSL, D(kTemp, 0), {v3, S(kParam, lit, replicate)});
                               Op(b, kG575PPOpMOV, o5, {S(kTemp, 0)});
                           },
                           {{5, deposited}}));
    }

    // MTC by conversion type: a move, truncation to an integer, a boolean, and nothing.
    const auto mtc = [=](uint8_t type)
    {
        // The type passed to Shape picks the conversion, while source and destination stay the
        // same across the four cases.
        return [=](PPStreamBuilder& b)
        { b.AddInstruction(kG575PPOpMTC).Destination(o5).Source(v1).Shape(1, 4, type); };
    };
    cases.push_back(VertexLiterals("MTC move", {}, mtc(0), {{5, kV1}}));
    // Truncation goes towards zero: -2.5 becomes -2, where a floor would give -3.
    cases.push_back(VertexLiterals("MTC integer", {}, mtc(2), {{5, {{1, -2, -0.0f, 4}}}}));
    cases.push_back(VertexLiterals("MTC boolean", {}, mtc(3), {{5, {{1, 1, 0, 1}}}}));
    // The expected list is empty, and ExpectOutputs compares the number of outputs, so a write to
    // any output makes this case fail.
    cases.push_back(VertexLiterals("MTC type 1 writes nothing", {}, mtc(1), {}));

    // Derivatives on a quad: v5 = (3x + 5y, -2x, 4y, 7).
    for (const auto& [opcode, value] : {std::pair<uint8_t, V4>{kG575PPOpDDX, {{3, -2, 0, 0}}},
                                        std::pair<uint8_t, V4>{kG575PPOpDDY, {{5, 0, 4, 0}}}})
    {
        cases.push_back({opcode == kG575PPOpDDX ? "DDX on a quad" : "DDY on a quad",
                         kGLDStageFragment,
                         0,
                         [opcode = opcode]
                         {
                             // The opcode is captured under its own name by an initializer because
                             // a structured binding cannot be captured directly in C++17.
                             PPStreamBuilder b = FragmentFrame();
                             Op(b, opcode, D(kOut, 0), {S(kAttr, 0)});
                             return b;
                         },
                         {{0, value}},
                         -1,
                         true});
    }

    // Counted loops: REP n adds 1 to r0 n times; REP m inside REP n adds n * m times. The
    // counts are p8's components.
    const std::vector<V4> counts = {{{0, 1, 3, 4}}, {{0, 1, 0, 0}}};
    // n selects a component of p8, so the counts are 0, 1, 3 and 4 and not n itself. The count of
    // 0 checks that the body can be skipped altogether.
    for (uint8_t n = 0; n < 4; ++n)
    {
        const float times = counts[0][n];
        cases.push_back(
            VertexLiterals("REP " + std::to_string(int(times)), counts,
                           [=](PPStreamBuilder& b)
                           {
                               // p9.x is 0 and p9.y is 1: the first clears r0 and the second is
                               // the step added per pass, so r0 ends up as the number of passes.
                               Op(b, kG575PPOpMOV, D(kTemp, 0), {S(kParam, 9, 0x00)});
                               b.AddInstruction(kG575PPOpREP)
                                   .Destination(D(kTemp, 0))
                                   .Source(S(kParam, 8, uint8_t(n * 0x55)));
                               Op(b, kG575PPOpADD, D(kTemp, 0), {S(kTemp, 0), S(kParam, 9, 0x55)});
                               b.AddInstruction(kG575PPOpENDREP).Destination(D(kTemp, 0));
                               Op(b, kG575PPOpMOV, o5, {S(kTemp, 0)});
                           },
                           {{5, {{times, times, times, times}}}}));
    }
    // The pairs are component indices: (3, 2) is 4 * 3 = 12, (2, 3) is 3 * 4 = 12, and (3, 0) has
    // an inner count of 0, so the outer loop runs four times and adds nothing.
    for (const auto& loops : {std::pair<uint8_t, uint8_t>{3, 2}, {2, 3}, {3, 0}})
    {
        // Plain copies: the kernel builder below captures them, which a structured binding
        // does not allow.
        const uint8_t outer = loops.first;
        const uint8_t inner = loops.second;
        const float times = counts[0][outer] * counts[0][inner];
        cases.push_back(
            VertexLiterals("REP " + std::to_string(int(counts[0][inner])) + " inside REP " +
                               std::to_string(int(counts[0][outer])),
                           counts,
                           [=](PPStreamBuilder& b)
                           {
                               Op(b, kG575PPOpMOV, D(kTemp, 0), {S(kParam, 9, 0x00)});
                               b.AddInstruction(kG575PPOpREP)
                                   .Destination(D(kTemp, 0))
                                   .Source(S(kParam, 8, uint8_t(outer * 0x55)));
                               b.AddInstruction(kG575PPOpREP)
                                   .Destination(D(kTemp, 0))
                                   .Source(S(kParam, 8, uint8_t(inner * 0x55)));
                               // Sits in the inner loop, so it runs once per inner pass of each
                               // outer pass. If the inner loop did not start over each time, the
                               // total would fall short of the product.
                               Op(b, kG575PPOpADD, D(kTemp, 0), {S(kTemp, 0), S(kParam, 9, 0x55)});
                               b.AddInstruction(kG575PPOpENDREP).Destination(D(kTemp, 0));
                               b.AddInstruction(kG575PPOpENDREP).Destination(D(kTemp, 0));
                               Op(b, kG575PPOpMOV, o5, {S(kTemp, 0)});
                           },
                           {{5, {{times, times, times, times}}}}));
    }

    // A main with two subroutines, the first calling the second: r0 = v1; A: r0 *= v3 and
    // calls B: r0 += v4, o6 = r0; back in main o5 = r0, then B again.
    const auto v1v3 = Map(kV1, kV3, [](float a, float b) { return a * b; });
    const auto plus = [](const V4& a, const V4& b)
    { return Map(a, b, [](float x, float y) { return x + y; }); };
    // A leaves v1 * v3 = (3, 10, -0, 64) in r0, and B adds v4 to make (3.25, 13, -1.5, 72), which
    // main copies to o5. The second call of B adds v4 again and overwrites o6 with (3.5, 16, -3,
    // 80), so the last write is the one expected.
    cases.push_back({"two subroutines and a nested call",
                     kGLDStageVertex,
                     0,
                     []
                     {
                         PPStreamBuilder b = VertexFrame();
                         Op(b, kG575PPOpMOV, D(kTemp, 0), {S(kAttr, 1)});              // 1
                         // Targets are instruction numbers counted from 1, as in the trailing
                         // comments. Inserting an instruction above a subroutine means renumbering
                         // the targets that point at or past it.
                         b.AddInstruction(kG575PPOpCAL).Target(6);                     // 2
                         Op(b, kG575PPOpMOV, D(kOut, 1), {S(kTemp, 0)});               // 3
                         b.AddInstruction(kG575PPOpCAL).Target(9);                     // 4
                         // Ends main. Without it control would run on into A, which starts with
                         // the next instruction.
                         b.AddInstruction(kG575PPOpRET);                               // 5
                         Op(b, kG575PPOpMUL, D(kTemp, 0), {S(kTemp, 0), S(kAttr, 3)}); // 6: A
                         b.AddInstruction(kG575PPOpCAL).Target(9);                     // 7
                         b.AddInstruction(kG575PPOpRET);                               // 8
                         Op(b, kG575PPOpADD, D(kTemp, 0), {S(kTemp, 0), S(kAttr, 4)}); // 9: B
                         Op(b, kG575PPOpMOV, D(kOut, 2), {S(kTemp, 0)});               // 10
                         b.AddInstruction(kG575PPOpRET);                               // 11
                         return b;
                     },
                     {{5, plus(v1v3, kV4)}, {6, plus(plus(v1v3, kV4), kV4)}}});
    return cases;
}

// ----- running a case -----

void SetInputs(const MeaningCase& c, CShaderEvaluator& e, uint32_t lane = 0)
{
    if (c.stage == kGLDStageVertex)
    {
        // Six inputs, the position and five texture coordinates, matching the attributes
        // VertexFrame declares. They are loaded whether or not the program reads them.
        for (uint32_t r = 0; r < 6; ++r)
        {
            e.SetInput(r, Of(kVertexInputs[r]));
        }
        return;
    }
    // Lanes 0 to 3 are the pixels of the quad, with x in bit 0 and y in bit 1: lane 3 is (1, 1)
    // and gets (8, -2, 4, 7). The input is linear in x and y, so the derivatives are the same in
    // all four. IR input 6 is not set for a quad.
    if (c.quad)
    {
        const float x = float(lane & 1);
        const float y = float(lane >> 1);
        e.SetInput(5, SEvalVec4::Floats(3 * x + 5 * y, -2 * x, 4 * y, 7));
        return;
    }
    e.SetInput(5, Of(kV3));
    e.SetInput(6, Of(kV4));
}

std::vector<SEvalResult> RunCase(const MeaningCase& c, const ProgramTranslation& p)
{
    // Derivatives need the neighbouring pixels, so a quad case runs four lanes together in one Run
    // call; other cases use a single lane.
    std::vector<CShaderEvaluator> lanes(c.quad ? 4 : 1, p.Evaluator());
    for (uint32_t l = 0; l < lanes.size(); ++l)
    {
        SetInputs(c, lanes[l], l);
        if (c.address >= 0)
        {
            // Where A0 lives is known once the program has been translated, so it is read from
            // there. The value is stored as an integer because an address load leaves one.
            lanes[l].SetTemporary(p.program.addressBase, SEvalVec4::Ints(c.address));
        }
    }
    return p.Run(lanes);
}

// The ASSERT macros return from the enclosing function, so this has to return void. They leave
// this function, not the calling test, which goes on.
void ExpectOutputs(const MeaningCase& c, const std::vector<SEvalResult>& runs, const char* when)
{
    for (const SEvalResult& r : runs)
    {
        ASSERT_TRUE(r.ok) << c.name << " " << when << ": " << r.error;
        // The number of outputs must match as well as each listed register; otherwise a stray
        // write to an extra output would pass unnoticed.
        EXPECT_EQ(r.outputs.size(), c.outputs.size()) << c.name << " " << when << ": " << r;
        for (const Expect& e : c.outputs)
        {
            const auto it = r.outputs.find(e.reg);
            ASSERT_NE(it, r.outputs.end()) << c.name << " " << when << ": o" << e.reg;
            EXPECT_EQ(it->second.written, e.mask) << c.name << " " << when << ": o" << e.reg;
            SEvalVec4 got = it->second.value;
            SEvalVec4 want = Of(e.value);
            for (uint32_t ch = 0; ch < 4; ++ch)
            {
                // Channels that the mask leaves out hold no agreed value. Clearing them on both
                // sides lets the whole vectors be compared while those channels cannot cause a
                // mismatch.
                if (((e.mask >> ch) & 1u) == 0)
                {
                    got.bits[ch] = want.bits[ch] = 0;
                }
            }
            EXPECT_EQ(got, want) << c.name << " " << when << ": o" << e.reg;
        }
    }
}

// An empty fixture: the tests take everything from their parameter, and both tables below are run
// through it.
class TranslatedMeaning : public ::testing::TestWithParam<MeaningCase>
{
};

TEST_P(TranslatedMeaning, OutputsEqualTheHandValuesBeforeAndAfterCompilation)
{
    const MeaningCase& c = GetParam();
    ProgramTranslation p(c.program(), c.stage, c.key, LocalValues());
    ASSERT_NE(p.Translate(), nullptr) << c.name;
    // An ASSERT because the next line calls back(), which is undefined on an empty vector.
    ASSERT_FALSE(p.Listing().empty());
    EXPECT_EQ(p.Listing().back(), "end");
    // This run must come before Compile, which works on the same shader object. A mismatch here
    // points at the translation, while one that first appears after Compile points at the
    // compiler.
    ExpectOutputs(c, RunCase(c, p), "as translated");
    // Bit 0 of the returned status means success; the other bits are not looked at.
    ASSERT_EQ(p.Compile() & 1u, 1u) << c.name;
    EXPECT_TRUE(p.shader->IsCompiled());
    ExpectOutputs(c, RunCase(c, p), "after compilation");
}

// Every allocation of a translation fails once. A failure the translation sees returns no
// shader, status 2 and nothing allocated; a few allocations of the shader IR's containers (the
// free-index queues of its arrays) are ones they do without, and the shader then still has
// the hand values.
TEST_P(TranslatedMeaning, UnderAllocationFailureReturnsNoneLeavesStatus2AndLeaksNothing)
{
    const MeaningCase& c = GetParam();
    // Built once, outside the loop over failures, so the host program is the same in each round.
    const PPStreamBuilder program = c.program();
    uint64_t refused = 0;
    const uint64_t failed = gfxtest::ForEachAllocationFailure(
        [&](gfxtest::AllocFailurePoint& point)
        {
            ProgramTranslation p(program, c.stage, c.key, LocalValues());
            // Armed around Translate alone. Setting up the ProgramTranslation before it, and the
            // checks and the evaluation after it, allocate too, and a failure there would say
            // nothing about the translation.
            point.Arm();
            CShader* shader = p.Translate();
            point.Disarm();
            if (shader == nullptr)
            {
                ++refused;
                // No shader may be missing without a cause: a null result is accepted only if the
                // injected failure really happened in this round.
                EXPECT_TRUE(point.Fired()) << c.name;
                EXPECT_EQ(p.info.status, kG575VariantFailed);
                // After a refusal these pointers must be null, so a caller that goes on to release
                // the results finds nothing half built.
                EXPECT_EQ(p.info.constantTable, nullptr);
                EXPECT_EQ(p.program.attributeMap, nullptr);
                EXPECT_EQ(p.program.temporaryTable, nullptr);
                EXPECT_EQ(p.program.reader, nullptr);
                return;
            }
            const std::string when =
                point.Fired() ? "with failure " + std::to_string(point.Step()) + " done without"
                              : "";
            // Reached with a complete shader, either because no failure fired in this round or
            // because the failed allocation was one the translation can do without. In both cases
            // the outputs have to be the hand values.
            ExpectOutputs(c, RunCase(c, p), when.c_str());
        });
    EXPECT_GT(refused, 0u) << c.name;
    // Strictly greater: at least one injected failure must have been survived, so the branch above
    // that checks the outputs after a failure is known to have run.
    EXPECT_GT(failed, refused) << c.name;
}

std::string CaseName(const ::testing::TestParamInfo<MeaningCase>& info)
{
    // GoogleTest accepts letters, digits and underscores in a parameter name and requires the
    // names in a suite to be unique. Two case names that differ only in punctuation or spacing
    // become the same string here and would clash.
    std::string name;
    for (char ch : info.param.name)
    {
        // The cast matters because isalnum is undefined for negative values, which a plain char
        // can hold.
        name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    }
    return name;
}

// The two tables get different prefixes, so a name needs to be unique only within its own table.
INSTANTIATE_TEST_SUITE_P(Programs, TranslatedMeaning, ::testing::ValuesIn(Cases()), CaseName);
INSTANTIATE_TEST_SUITE_P(FlowAndComparison, TranslatedMeaning,
                         ::testing::ValuesIn(FlowAndComparisonCases()), CaseName);

// ----- IR shapes -----

// The body of a one-instruction vertex program (scratch temporaries from r9: eight
// temporaries and one address register).
std::vector<std::string> Body(uint8_t opcode, const PPDestination& d,
                              std::initializer_list<PPSource> s)
{
    PPStreamBuilder b = VertexFrame();
    Op(b, opcode, d, s);
    ProgramTranslation p(b, kGLDStageVertex, 0, LocalValues());
    // An EXPECT and not an ASSERT, since this function returns a value and the ASSERT macros can
    // be used only where the return type is void.
    EXPECT_NE(p.Translate(), nullptr);
    return p.Body();
}

TEST(TranslatedShape, UnaryExpansionsUseTheirScratchTemporaries)
{
    const PPDestination o5 = D(kOut, 1);
    // Ceiling as the negated floor of the negation: 1.5 becomes floor(-1.5) = -2 and then 2.
    EXPECT_EQ(Body(kG575PPOpCEI, o5, {S(kAttr, 1)}),
              (std::vector<std::string>{"frndd r9, -v1", "mov o5, -r9"}));
    EXPECT_EQ(Body(kG575PPOpFWD, o5, {S(kAttr, 1)}),
              (std::vector<std::string>{"fddx r9, v1", "fddy r10, v1", "fadd o5, |r9|, |r10|"}));
    // Two selects: the first gives -1 below zero and 0 otherwise, the second gives 1 when -v1 is
    // below zero and otherwise keeps the first. Zero of either sign fails both tests and stays 0.
    EXPECT_EQ(Body(kG575PPOpSSG, o5, {S(kAttr, 1)}),
              (std::vector<std::string>{"fcmpsel_lt r9, v1, l(0), l(-1f), l(0)",
                                        "fcmpsel_lt o5, -v1, l(0), l(1f), r9"}));
    EXPECT_EQ(Body(kG575PPOpNOT, o5, {S(kAttr, 1)}),
              (std::vector<std::string>{"fadd o5, -v1, l(1f)"}));
    EXPECT_EQ(Body(kG575PPOpABS, o5, {S(kAttr, 1)}), (std::vector<std::string>{"mov o5, |v1|"}));
    EXPECT_EQ(Body(kG575PPOpRSQ, o5, {S(kAttr, 1)}), (std::vector<std::string>{"frsq o5, v1"}));
}

TEST(TranslatedShape, ShortExpansionsOfTheArithmeticOpcodes)
{
    const PPDestination o5 = D(kOut, 1);
    // Computes a - b * floor(a / b) with a reciprocal. For 3 and 4 that is 3 * 0.25 = 0.75, floor
    // 0, and 0 * -4 + 3 = 3. A single scratch register suffices because each step replaces the one
    // before.
    EXPECT_EQ(Body(kG575PPOpMOD, o5, {S(kAttr, 1), S(kAttr, 2)}),
              (std::vector<std::string>{"frcp r9, v2", "fmul r9, v1, r9", "frndd r9, r9",
                                        "fmad o5, r9, -v2, v1"}));
    EXPECT_EQ(Body(kG575PPOpXRL, o5, {S(kAttr, 1), S(kAttr, 2)}),
              (std::vector<std::string>{"fadd r9, v1, -v2", "mov o5, |r9|"}));
    EXPECT_EQ(Body(kG575PPOpCLM, o5, {S(kAttr, 1), S(kAttr, 2), S(kAttr, 3)}),
              (std::vector<std::string>{"fmax r9, v1, v2", "fmin o5, r9, v3"}));
    // The sum has to be clamped before it is rearranged, so it goes to r9 saturated and the move
    // applies the swizzle.
    EXPECT_EQ(Body(kG575PPOpORL, D(kOut, 1, 0xF, kWZYX), {S(kAttr, 1), S(kAttr, 2)}),
              (std::vector<std::string>{"fadd r9_sat, v1, v2", "mov o5, r9.wzyx"}));
    // A DOT of a scalar leaves the opcode 0, which carries no operands.
    EXPECT_EQ(Body(kG575PPOpDOT, o5, {Components(S(kAttr, 1), 1), S(kAttr, 2)}),
              (std::vector<std::string>{"none"}));
}

// Every translation constant, bit for bit.
TEST(TranslatedShape, TheConstantsAreExactBitPatterns)
{
    // Says where each constant sits in the IR: instruction and source number, both from 0. LOGE's
    // is the second source of its second instruction, and SSG's is the third source of its first.
    const struct
    {
        uint8_t opcode;
        uint32_t instruction;
        uint32_t source;
        uint32_t bits;
    } constants[] = {
        {kG575PPOpRAD, 0, 1, 0x3C8EFA35u},  {kG575PPOpDEG, 0, 1, 0x42652EE1u},
        {kG575PPOpEXPE, 0, 0, 0x402DF854u}, {kG575PPOpLOGE, 1, 1, 0x3F317218u},
        {kG575PPOpNOT, 0, 1, 0x3F800000u},  {kG575PPOpSSG, 0, 2, 0xBF800000u},
    };
    for (const auto& c : constants)
    {
        PPStreamBuilder b = VertexFrame();
        Op(b, c.opcode, D(kOut, 1), {S(kAttr, 1)});
        ProgramTranslation p(b, kGLDStageVertex, 0, LocalValues());
        ASSERT_NE(p.Translate(), nullptr);
        ASSERT_EQ(p.shader->GetInstructionList()->FindInstructionPointers() & 1u, 1u);
        CShaderInstruction in;
        ASSERT_EQ(p.shader->GetInstruction(c.instruction, in) & 1u, 1u);
        EXPECT_EQ(in.GetSourceRegister(c.source).GetFile(), SHADER_REGISTER_FILE_IMMEDIATE);
        EXPECT_EQ(in.GetSourceRegister(c.source).GetNumber(), 1u) << unsigned(c.opcode);
        // Compares the stored bits and not float values, so an error in the last place shows,
        // which a near-equality check would let through.
        EXPECT_EQ(in.GetSourceImmediateValue(c.source, SHADER_CHANNEL_X), c.bits)
            << unsigned(c.opcode);
    }
}

TEST(TranslatedShape, MatrixMovesAddsAndDivisionsWriteEachRegisterWithTheSwizzleFolded)
{
    EXPECT_EQ(Body(kG575PPOpMOV, MatrixD(0, kWZYX), {Matrix(kParam, 0)}),
              (std::vector<std::string>{"mov r0, c0.wzyx", "mov r1, c1.wzyx", "mov r2, c2.wzyx",
                                        "mov r3, c3.wzyx"}));
    // A vector operand is read at its own register in every column.
    EXPECT_EQ(Body(kG575PPOpSUB, MatrixD(0, 0xE4, 2), {Matrix(kParam, 0, 2), S(kAttr, 1)}),
              (std::vector<std::string>{"fadd r0, c0, -v1", "fadd r1, c1, -v1"}));
    // r9 serves both columns in turn: a reciprocal is used by the multiply right after it, before
    // the next one replaces it. The swizzle is folded into both operands, so the columns need no
    // further move.
    EXPECT_EQ(
        Body(kG575PPOpDIV, MatrixD(0, kWZYX, 2), {Matrix(kParam, 0, 2), Matrix(kParam, 4, 2)}),
        (std::vector<std::string>{"frcp r9, c4.wzyx", "fmul r0, c0.wzyx, r9", "frcp r9, c5.wzyx",
                                  "fmul r1, c1.wzyx, r9"}));
}

TEST(TranslatedShape, ComponentProductsGoThroughTemporariesOnlyWhenAliased)
{
    // The destination r2 and r3 shares no index with the operands at 0 and 4, so the products go
    // straight into it.
    EXPECT_EQ(Body(kG575PPOpMLC, MatrixD(2, 0xE4, 2), {Matrix(kTemp, 0, 2), Matrix(kParam, 4, 2)}),
              (std::vector<std::string>{"fmul r2, r0, c4", "fmul r3, r1, c5"}));
    // Destination and first operand both start at r0. The three products are all finished in
    // scratch registers before the first move touches r0.
    EXPECT_EQ(Body(kG575PPOpMLC, MatrixD(0, kWZYX, 3), {Matrix(kTemp, 0, 3), Matrix(kParam, 4, 3)}),
              (std::vector<std::string>{"fmul r9, r0.wzyx, c4.wzyx", "fmul r10, r1.wzyx, c5.wzyx",
                                        "fmul r11, r2.wzyx, c6.wzyx", "mov r0, r9", "mov r1, r10",
                                        "mov r2, r11"}));
}

TEST(TranslatedShape, VectorTimesMatrixDotsIntoTheDestinationOrThroughOneTemporary)
{
    // One dot per column, each into its own channel. r6 is not an operand, so writing it a channel
    // at a time is harmless.
    EXPECT_EQ(Body(kG575PPOpMUL, D(kTemp, 6), {S(kAttr, 1), Matrix(kParam, 0)}),
              (std::vector<std::string>{"fdp4 r6.x, v1, c0", "fdp4 r6.y, v1, c1",
                                        "fdp4 r6.z, v1, c2", "fdp4 r6.w, v1, c3"}));
    // r0 is the vector and the destination. Writing r0.x directly would change what the dots with
    // c5, c6 and c7 read, so they collect in r9 and a single move finishes.
    EXPECT_EQ(Body(kG575PPOpMUL, D(kTemp, 0), {S(kTemp, 0), Matrix(kParam, 4)}),
              (std::vector<std::string>{"fdp4 r9.x, r0, c4", "fdp4 r9.y, r0, c5",
                                        "fdp4 r9.z, r0, c6", "fdp4 r9.w, r0, c7", "mov r0, r9"}));
    // D.ch(i): the first channel at or after i that the mask writes; none after the last.
    EXPECT_EQ(
        Body(kG575PPOpMUL, D(kTemp, 6, 0x6), {S(kAttr, 1), Matrix(kParam, 0, 3)}),
        (std::vector<std::string>{"fdp3 r6.y, v1, c0", "fdp3 r6.y, v1, c1", "fdp3 r6.z, v1, c2"}));
    EXPECT_EQ(Body(kG575PPOpMUL, D(kTemp, 6), {S(kAttr, 1), Matrix(kParam, 0, 2)}),
              (std::vector<std::string>{"fdp2 r6.x, v1, c0", "fdp2 r6.y, v1, c1"}));
}

TEST(TranslatedShape, MatrixTimesVectorAndMatrixTimesMatrixAccumulateInTheirTemporary)
{
    PPDestination three = D(kTemp, 6);
    three.components = 3;
    // The first column is multiplied, the later ones are added by fmad, and the sum stays in r9
    // until the last step writes r6. The destination is thus untouched while operands are still
    // being read.
    EXPECT_EQ(Body(kG575PPOpMUL, three, {Matrix(kParam, 0, 3), S(kAttr, 1)}),
              (std::vector<std::string>{"fmul r9, c0, v1.xxxx", "fmad r9, c1, v1.yyyy, r9",
                                        "fmad r6, c2, v1.zzzz, r9"}));
    // Each result column repeats that scheme, weighting the columns of S0 by the components of one
    // column of S1. r9 is free again once a column has been written.
    EXPECT_EQ(Body(kG575PPOpMUL, MatrixD(2, 0xE4, 2), {Matrix(kParam, 0, 2), Matrix(kParam, 4, 2)}),
              (std::vector<std::string>{"fmul r9, c0, c4.xxxx", "fmad r2, c1, c4.yyyy, r9",
                                        "fmul r9, c0, c5.xxxx", "fmad r3, c1, c5.yyyy, r9"}));
    // Aliased: the columns go to D.size + 1 consecutive temporaries after t, then are moved;
    // the destination swizzle is folded into the S0 columns.
    EXPECT_EQ(
        Body(kG575PPOpMUL, MatrixD(0, kWZYX, 2), {Matrix(kTemp, 0, 2), Matrix(kParam, 4, 2)}),
        (std::vector<std::string>{"fmul r9, r0.wzyx, c4.xxxx", "fmad r10, r1.wzyx, c4.yyyy, r9",
                                  "fmul r9, r0.wzyx, c5.xxxx", "fmad r11, r1.wzyx, c5.yyyy, r9",
                                  "mov r0, r10", "mov r1, r11"}));
}
} // namespace
namespace
{
using Lines = std::vector<std::string>;

// Host flow control comes out one to one, in place: the REP counter held in r9 while the body
// takes r10, and the counted loop's integer start, limit (the count through an integer
// conversion) and step.
TEST(TranslatedShape, FlowControlMapsOneToOne)
{
    PPStreamBuilder b = VertexFrame();
    b.AddLiteralParameter(3, 0, 0, 0);
    b.AddInstruction(kG575PPOpIF).Source(S(kAttr, 1));
    Op(b, kG575PPOpMOV, D(kTemp, 0), {S(kAttr, 1)});
    b.AddInstruction(kG575PPOpELSE);
    b.AddInstruction(kG575PPOpIF).Source(S(kAttr, 2));
    b.AddInstruction(kG575PPOpENDIF);
    b.AddInstruction(kG575PPOpENDIF);
    b.AddInstruction(kG575PPOpREP).Source(S(kParam, 8));
    // CEI is used in the loop body because it needs a scratch register. It gets r10, which shows
    // that r9 stays reserved for the loop's counter and limit until the loop ends.
    Op(b, kG575PPOpCEI, D(kTemp, 0), {S(kAttr, 1)});
    b.AddInstruction(kG575PPOpBRK);
    b.AddInstruction(kG575PPOpCONT);
    b.AddInstruction(kG575PPOpENDREP);
    // A WHILE without a condition becomes an endless IR loop, so its way out is the BRK that
    // follows.
    b.AddInstruction(kG575PPOpWHILE);
    b.AddInstruction(kG575PPOpBRK);
    b.AddInstruction(kG575PPOpENDWHILE);
    b.AddInstruction(kG575PPOpRET);
    ProgramTranslation p(b, kGLDStageVertex, 0, LocalValues());
    ASSERT_NE(p.Translate(), nullptr);
    EXPECT_EQ(p.Body(), (Lines{"if_nz v1", "mov r0, v1", "else", "if_nz v2", "endif", "endif",
                               "ftoi r9.y, l(3f, 3f, 3f, 3f)", "for r9.x, l(0), r9.yyyy, l(1)",
                               "frndd r10, -v1", "mov r0, -r10", "break", "continue", "endfor",
                               "loop", "break", "endloop", "ret"}));
}

TEST(TranslatedShape, DiscardTestsEachDistinctlySelectedComponent)
{
    // Returns the IR of a fragment program whose one host instruction is KIL with the given
    // swizzle on texture coordinate 0. It has no colour write, so the discards are the whole body.
    const auto kil = [](uint8_t swizzle)
    {
        PPStreamBuilder b = FragmentFrame();
        b.AddInstruction(kG575PPOpKIL).Source(S(kAttr, 0, swizzle));
        ProgramTranslation p(b, kGLDStageFragment);
        EXPECT_NE(p.Translate(), nullptr);
        return p.Body();
    };
    EXPECT_EQ(kil(0xE4), (Lines{"discard_fcmp_lt v5.xxxx, l(0)", "discard_fcmp_lt v5.yyyy, l(0)",
                                "discard_fcmp_lt v5.zzzz, l(0)", "discard_fcmp_lt v5.wwww, l(0)"}));
    EXPECT_EQ(kil(0x00), (Lines{"discard_fcmp_lt v5.xxxx, l(0)"}));
    // .xyxy: x, y, and w (y again); z selects x's component and is skipped.
    EXPECT_EQ(kil(0x44), (Lines{"discard_fcmp_lt v5.xxxx, l(0)", "discard_fcmp_lt v5.yyyy, l(0)",
                                "discard_fcmp_lt v5.yyyy, l(0)"}));
}

// A fragment is discarded exactly when a component its swizzle selects is below 0.
TEST(TranslatedMeaningOf, DiscardAtNegativeSelectedComponents)
{
    // Each row pairs a swizzle with an input and says whether the fragment goes. With 0x44 (xyxy)
    // a negative z or w is not selected and the fragment stays. -0.0 is not below 0, while the
    // tiny -1e-30 is.
    const struct
    {
        uint8_t swizzle;
        V4 input;
        bool discarded;
    } cases[] = {
        {0xE4, {{1, 2, 3, 4}}, false},     {0xE4, {{1, 2, 3, -4}}, true},
        {0xE4, {{-0.0f, 0, 0, 0}}, false}, {0xE4, {{0, -1e-30f, 0, 0}}, true},
        {0x00, {{1, -2, -3, -4}}, false},  {0x00, {{-1, 2, 3, 4}}, true},
        {0x44, {{1, 2, -3, 4}}, false},    {0x44, {{1, 2, 3, -4}}, false},
        {0x44, {{1, -2, 3, 4}}, true},     {0x44, {{-1, 2, 3, 4}}, true},
    };
    for (const auto& c : cases)
    {
        PPStreamBuilder b = FragmentFrame();
        b.AddInstruction(kG575PPOpKIL).Source(S(kAttr, 0, c.swizzle));
        Op(b, kG575PPOpMOV, D(kOut, 0), {S(kAttr, 1)});
        ProgramTranslation p(b, kGLDStageFragment);
        ASSERT_NE(p.Translate(), nullptr);
        // The uncompiled run has to come first: Compile changes the shader of p, and there is no
        // way back to the translated form in this loop.
        for (bool compiled : {false, true})
        {
            if (compiled)
            {
                ASSERT_EQ(p.Compile() & 1u, 1u);
            }
            // Taken anew in each pass, after the possible Compile, so that it runs the shader as
            // it now stands.
            CShaderEvaluator e = p.Evaluator();
            e.SetInput(5, Of(c.input)).SetInput(6, Of(kV4));
            const SEvalResult r = p.Run({e})[0];
            ASSERT_TRUE(r.ok) << r.error;
            EXPECT_EQ(r.discarded, c.discarded)
                << unsigned(c.swizzle) << " " << Of(c.input) << (compiled ? " compiled" : "");
        }
    }
}

// FTR: each channel the dot product of one row of the modelview-projection matrix with S1,
// then one move; the rows are read where the constant table placed them: constant registers
// while they last, else the stage's constant buffer (4 in a fragment program).
TEST(TranslatedMeaningOf, FixedTransformReadsItsRowsWhereThePlacementSays)
{
    const V4 rows[4] = {{{1, 0, 0, 2}}, {{0, 2, 0, -1}}, {{0, 0, -1, 0.5f}}, {{1, 1, 1, 1}}};
    V4 expected;
    for (int k = 0; k < 4; ++k)
    {
        // Against kV4 = (0.25, 3, -1.5, 8) the rows give 0.25 + 16 = 16.25, 6 - 8 = -2, 1.5 + 4 =
        // 5.5 and 0.25 + 3 - 1.5 + 8 = 9.75. Four different values, so swapped rows or channels
        // would show.
        expected.c[k] = Dot(rows[k], kV4, 4);
    }
    for (uint8_t stage : {kGLDStageVertex, kGLDStageFragment})
    {
        for (bool crowded : {false, true})
        {
            SCOPED_TRACE(std::string(stage == kGLDStageVertex ? "vertex" : "fragment") +
                         (crowded ? ", rows in the constant buffer" : ", rows in registers"));
            PPStreamBuilder b = stage == kGLDStageVertex ? VertexFrame() : FragmentFrame();
            // 32 locals take every constant register.
            for (uint16_t l = stage == kGLDStageVertex ? 8 : 0; crowded && l < 32; ++l)
            {
                // The vertex frame already declares locals 0 to 7 and the fragment frame none, so
                // counting starts at 8 or 0 and both programs end up with 32.
                b.AddParameter(PPParameter::Local(l));
            }
            // Picks the attribute that holds kV4: number 4 in a vertex program, number 1 in a
            // fragment program. It goes in as the second source, the vector that the rows are
            // multiplied with.
            const uint16_t source = stage == kGLDStageVertex ? 4 : 1;
            b.AddInstruction(kG575PPOpFTR)
                .Destination(D(kOut, stage == kGLDStageVertex ? 1 : 0))
                .Source(S(kAttr, 1))
                .Source(S(kAttr, source));
            std::vector<GLDHostParameterValue> values = LocalValues();
            // The crowded programs declare locals up to 31, so their values must exist; the added
            // entries are zero.
            values.resize(32);
            ProgramTranslation p(b, stage, 0, values);
            ASSERT_NE(p.Translate(), nullptr);
            const int32_t first = p.program.firstRowRecord[0];
            // A hard stop, because the value is used as an index into the constant table and a
            // negative one means there are no row records to look at.
            ASSERT_GE(first, 0);
            for (int k = 0; k < 4; ++k)
            {
                EXPECT_EQ(p.info.constantTable[first + k].placement,
                          crowded ? kG575PlacementBuffer : kG575PlacementRegister);
            }
            const Lines body = p.Body();
            ASSERT_EQ(body.size(), 5u);
            for (int k = 0; k < 4; ++k)
            {
                EXPECT_EQ(body[k].rfind(std::string("fdp4 r"), 0), 0u) << body[k];
                EXPECT_NE(
                    body[k].find(crowded ? (stage == kGLDStageVertex ? "cb0[" : "cb4[") : ", c"),
                    std::string::npos)
                    << body[k];
            }
            EXPECT_EQ(body[4].rfind("mov o", 0), 0u) << body[4];
            CShaderEvaluator e = p.Evaluator();
            for (int k = 0; k < 4; ++k)
            {
                // Each row is stored through its constant table record, wherever that was placed,
                // so the same code serves rows in registers and rows in the constant buffer.
                p.SetConstantRecord(e, uint32_t(first + k), Of(rows[k]));
            }
            e.SetInput(stage == kGLDStageVertex ? 4 : 6, Of(kV4));
            const SEvalResult r = p.Run({e})[0];
            ASSERT_TRUE(r.ok) << r.error;
            EXPECT_EQ(r.Output(stage == kGLDStageVertex ? 5 : 0), Of(expected));
        }
    }
}

// ARL loads the address register with S0 as an integer, which then indexes a parameter array.
TEST(TranslatedMeaningOf, AddressLoadIndexesAParameterArray)
{
    PPStreamBuilder b = VertexFrame();
    b.AddParameterArray(4, 7);
    // Added after the array's parameters, so it is p8 and lies outside p4 to p7.
    const uint16_t lit = uint16_t(b.AddLiteralParameter(2.75f, 0, 0, 0));
    b.AddInstruction(kG575PPOpARL)
        .Destination(D(kG575PPFileAddress, 0, 0x1))
        .Source(S(kParam, lit, 0x00));
    // 2.75 becomes the integer 2, so this reads p[4 + 2] = p6. Rounding to nearest would give 3
    // and read p7 instead.
    Op(b, kG575PPOpMOV, D(kOut, 1), {Relative(S(kParam, 4))});
    ProgramTranslation p(b, kGLDStageVertex, 0, LocalValues());
    ASSERT_NE(p.Translate(), nullptr);
    // No inputs are set and the address register is not preloaded, unlike in RunCase: the index
    // has to come from the program's own address load.
    const SEvalResult r = p.Run({p.Evaluator()})[0];
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.Output(5), Of(kLocals[6])) << "p[4 + 2]";
}

// The compares give 1 in each component that differs, and adding three of them makes 3. The dot is
// then at least 9 and saturates to 1, and 1 - 1 = 0 means unequal. With no difference the dot is 0
// and the result 1.
TEST(TranslatedShape, AWholeVectorEqualityCountsDifferencesThenDots)
{
    // Three compare-selects (the same one), two adds, one saturated dot of three, a final add.
    EXPECT_EQ(Body(kG575PPOpSEQ, ScalarD(D(kOut, 1)), {S(kAttr, 1), Components(S(kAttr, 2), 3)}),
              (Lines{"fcmpsel_eq r9, v1, v2, l(0), l(1f)", "fcmpsel_eq r10, v1, v2, l(0), l(1f)",
                     "fadd r9, r9, r10", "fcmpsel_eq r10, v1, v2, l(0), l(1f)", "fadd r9, r9, r10",
                     "fdp3 r9_sat, r9, r9", "fadd o5, -r9, l(1f)"}));
    // The scalar SNE selects 0 on equality through the equal comparison.
    EXPECT_EQ(Body(kG575PPOpSNE, ScalarD(D(kOut, 1)), {S(kAttr, 1), Scalar(S(kAttr, 2))}),
              (Lines{"fcmpsel_eq o5, v1, v2, l(0), l(1f)"}));
    // With a vector destination and operand SNE uses the unequal comparison itself and selects 1
    // on a difference, the opposite arrangement to the scalar form above.
    EXPECT_EQ(Body(kG575PPOpSNE, D(kOut, 1), {S(kAttr, 1), S(kAttr, 2)}),
              (Lines{"fcmpsel_ne o5, v1, v2, l(1f), l(0)"}));
}

// After the compiler's inlining no call is left, and the outputs are those computed by hand
// (the meaning table runs the same program).
TEST(TranslatedShape, SubroutinesAreInlinedByTheCompiler)
{
    PPStreamBuilder b = VertexFrame();
    // Instruction 3 is the MOV after main's RET, which the listing shows as label @3. The
    // subroutine is the one place that writes the output, so losing it while inlining would leave
    // o5 unwritten.
    b.AddInstruction(kG575PPOpCAL).Target(3);
    b.AddInstruction(kG575PPOpRET);
    Op(b, kG575PPOpMOV, D(kOut, 1), {S(kAttr, 1)});
    b.AddInstruction(kG575PPOpRET);
    ProgramTranslation p(b, kGLDStageVertex, 0, LocalValues());
    ASSERT_NE(p.Translate(), nullptr);
    EXPECT_EQ(p.Listing(), (Lines{"call @3", "ret", "label @3", "mov o5, v1", "ret", "end"}));
    ASSERT_EQ(p.Compile() & 1u, 1u);
    // Lists the main function alone: the count below is about calls left in it, and the run after
    // that shows that the subroutine's move still takes effect.
    const Lines main = gfxtest::Listing(p.shader->GetMainFunction()->GetInstructionList());
    EXPECT_EQ(std::count_if(main.begin(), main.end(),
                            [](const std::string& l) { return l.rfind("call", 0) == 0; }),
              0);
    const SEvalResult r = p.Run({p.Evaluator().SetInput(1, Of(kV1))})[0];
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.Output(5), Of(kV1));
}
} // namespace
