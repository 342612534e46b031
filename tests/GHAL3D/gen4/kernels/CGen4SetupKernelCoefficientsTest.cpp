// Whole setup kernels run on the EU interpreter, on every core family: the coefficients each
// URB write carries are compared with a plain reference of the plane equations.
//
// The reference works from a description of the primitive (the payload: determinant, edge
// deltas, Z and 1/W, provoking vertex, facing) and of the attributes in the order of the
// active element list (where each vertex's value comes from, which channels are perspective
// corrected, which vertex-data slots are constant), written by hand for each key:
//   - a constant slot takes the provoking vertex's value at every vertex;
//   - a two-sided colour takes its back colour's slot on a back-facing primitive;
//   - the position's z and w are the payload's Z and 1/W of the vertex;
//   - a perspective channel is multiplied by the vertex's 1/W;
//   - a point's three positions take vertex 0's values (its sprite coordinates excepted);
//   - triangles and points: Cx = ((a1 - a0) dY2 - (a2 - a0) dY0) / det,
//     Cy = ((a2 - a0) dX0 - (a1 - a0) dX2) / det, C0 = a0;
//   - lines: Cx = (a1 - a0) dX0 / det, Cy = (a1 - a0) dY0 / det, C0 = a0;
//   - barycentric setup: pair 0 (position and barycentric coordinates) as above without
//     perspective, every other pair the raw rows a1 - a0, a2 - a0 (0 for lines) and a0.
// Pair k of records is written at URB offset k times the URB write stride (4 rows on core
// family 3, 3 on the others); the last write ends the thread.
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/kernels/ClipperRunSupport.h"
#include "GHAL3D/gen4/kernels/SetupTestSupport.h"
#include "support/eu/EUInterpreter.h"

using namespace G4HDL;
using namespace GHAL3D;
using namespace gfxtest::setup_usage;
using gfxtest::Interpolated;
using gfxtest::kSetupPrimary;
using gfxtest::kSetupSecondary;
using gfxtest::SetupFlatKey;
using gfxtest::SetupKeyBuilder;
using gfxtest::SetupMixedKey;
using gfxtest::SetupPrimitive;
using gfxtest::SetupTwoSidedKey;
using gfxtest::SetupVertexValue;
using gfxtest::Unused;
using gfxtest::Usage;

namespace
{

const unsigned int kFamilies[] = {3, 4, 6, 7};

enum SourceKind
{
    FROM_SLOT,         // the vertex data
    DEFAULT_VALUE,     // (0, 0, 0, 1)
    DEFAULT_PRIMARY,   // the constant data, dwords 0-3
    DEFAULT_SECONDARY, // dwords 4-7
    BARYCENTRIC,       // (0, 0, 0, 0), (1/W1, 0, 1, 0), (0, 1/W2, 0, 1)
    SPRITE,            // the point-sprite coordinate of the position
};

struct Attribute
{
    SourceKind kind = FROM_SLOT;
    unsigned int slot = 0;
    int backSlot = -1;            // a two-sided colour's back colour
    unsigned int perspective = 0; // channels multiplied by 1/W
    bool position = false;
    unsigned int spriteOrigin = 0;
};

Attribute Slot(unsigned int slot, unsigned int perspective = 0)
{
    Attribute a;
    a.slot = slot;
    a.perspective = perspective;
    return a;
}

Attribute Position()
{
    Attribute a;
    a.position = true;
    return a;
}

Attribute Colour(unsigned int slot, unsigned int backSlot)
{
    Attribute a = Slot(slot);
    a.backSlot = int(backSlot);
    return a;
}

Attribute Of(SourceKind kind, unsigned int perspective = 0)
{
    Attribute a;
    a.kind = kind;
    a.perspective = perspective;
    return a;
}

Attribute Sprite(unsigned int origin)
{
    Attribute a = Of(SPRITE);
    a.spriteOrigin = origin;
    return a;
}

struct Case
{
    const char* name;
    SetupKeyBuilder key;
    std::vector<Attribute> attributes; // in the order of the active element list
    std::vector<unsigned int> constantSlots;
    unsigned int slots; // attribute slots per vertex
    SetupPrimitive primitive = SetupPrimitive();
};

const float kSprite[2][3][4] = {
    {{0, 0, 0, 1}, {1, 1, 0, 1}, {0, 1, 0, 1}},
    {{0, 1, 0, 1}, {1, 0, 0, 1}, {0, 0, 0, 1}},
};

bool Contains(const std::vector<unsigned int>& values, unsigned int value)
{
    for (unsigned int v : values)
    {
        if (v == value)
        {
            return true;
        }
    }
    return false;
}

typedef std::array<std::array<double, 4>, 3> Values; // [position][channel]

// The attribute's values at the three working positions (two for lines).
Values ReferenceValues(const Case& c, const Attribute& a, unsigned int vertices, bool barycentric)
{
    const SetupPrimitive& p = c.primitive;
    Values values = {};
    for (unsigned int v = 0; v < 3; ++v)
    {
        // A point's three positions read vertex 0.
        const unsigned int vertex = vertices == 1 ? 0 : v;
        for (unsigned int ch = 0; ch < 4; ++ch)
        {
            double value = 0;
            switch (a.kind)
            {
            case FROM_SLOT:
            {
                const unsigned int slot =
                    p.backFacing && a.backSlot >= 0 ? unsigned(a.backSlot) : a.slot;
                const bool constant = vertices > 1 && Contains(c.constantSlots, slot);
                value = SetupVertexValue(constant ? p.provokingVertex : vertex, slot, ch);
                break;
            }
            case DEFAULT_VALUE:
                value = ch == 3 ? 1.0 : 0.0;
                break;
            case DEFAULT_PRIMARY:
                value = kSetupPrimary[ch];
                break;
            case DEFAULT_SECONDARY:
                value = kSetupSecondary[ch];
                break;
            case BARYCENTRIC:
            {
                const double b[3][4] = {
                    {0, 0, 0, 0}, {p.inverseW[1], 0, 1, 0}, {0, p.inverseW[2], 0, 1}};
                value = b[v][ch];
                break;
            }
            case SPRITE:
                value = kSprite[a.spriteOrigin][v][ch];
                break;
            }
            if (a.position && ch >= 2)
            {
                // Points take vertex 0's Z and 1/W, except in barycentric setup.
                const unsigned int zVertex = vertices == 1 && !barycentric ? 0 : v;
                value = ch == 2 ? p.z[zVertex] : p.inverseW[zVertex];
            }
            if (!barycentric && (a.perspective & (1u << ch)) != 0)
            {
                value *= p.inverseW[v];
            }
            values[v][ch] = value;
        }
    }
    return values;
}

// Rows X, Y and constant of one attribute.
std::array<std::array<double, 4>, 3> ReferenceRows(const Values& a, const SetupPrimitive& p,
                                                   unsigned int vertices, bool raw)
{
    std::array<std::array<double, 4>, 3> rows = {};
    for (unsigned int ch = 0; ch < 4; ++ch)
    {
        const double d1 = a[1][ch] - a[0][ch];
        const double d2 = a[2][ch] - a[0][ch];
        if (raw)
        {
            rows[0][ch] = d1;
            rows[1][ch] = vertices == 2 ? 0.0 : d2;
        }
        else if (vertices == 2)
        {
            rows[0][ch] = d1 * p.dX0 / p.det;
            rows[1][ch] = d1 * p.dY0 / p.det;
        }
        else
        {
            rows[0][ch] = (d1 * p.dY2 - d2 * p.dY0) / p.det;
            rows[1][ch] = (d2 * p.dX0 - d1 * p.dX2) / p.det;
        }
        rows[2][ch] = a[0][ch];
    }
    return rows;
}

float AsFloat(uint32_t bits)
{
    float f;
    std::memcpy(&f, &bits, sizeof(f));
    return f;
}

unsigned int Geometry(const Case& c)
{
    const auto& state = c.key.key.NonOrthogonalState;
    const unsigned int geometry = state.GetPrimitiveGeometry();
    if (geometry == 2)
    {
        // Wireframe triangles take the line kernel, point-filled ones the point kernel.
        return state.GetFrontfaceFillMode() == 1 ? 1 : state.GetFrontfaceFillMode() == 2 ? 0 : 2;
    }
    return geometry;
}

// Builds the kernel of the case, runs it for the case's primitive and checks every write.
void RunCase(const Case& c, unsigned int family)
{
    const std::string where = std::string(c.name) + ", family " + std::to_string(family);
    const unsigned int vertices = Geometry(c) + 1;
    const unsigned int working = vertices == 2 ? 2 : 3;
    const bool barycentric = c.key.key.NonOrthogonalState.GetBarycentricInterpolationMode() != 0;
    gfxtest::FakeGhalInterface wa;
    CGen4SetupKernelProgram* program = nullptr;
    ASSERT_EQ(CGen4SetupKernelProgram::Create(wa.GlobalData(), gfxtest::KernelFamily(family),
                                              gfxtest::KernelCapsOf(family), nullptr, nullptr,
                                              nullptr, &c.key.key, nullptr, program),
              1u)
        << where;

    // The register plan the strips-and-fans unit fills: the payload, the constant data, then
    // each vertex's URB data.
    EXPECT_EQ(program->GetURBPayloadStartRegister(), family == 7 ? 4u : 3u) << where;
    EXPECT_EQ(program->GetURBEntryReadLength(), (c.slots + 1) / 2) << where;

    gfxtest::CEUInterpreter eu(family);
    const std::vector<uint8_t> kernel = gfxtest::KernelBytes(*program->GetProgram());
    ASSERT_TRUE(eu.Load(kernel.data(), kernel.size())) << eu.Error();
    gfxtest::LoadSetupPayload(eu, *program, c.primitive, vertices);
    const SetupPrimitive& p = c.primitive;
    ASSERT_EQ(eu.Run(), gfxtest::EU_RUN_END_OF_THREAD) << where << ": " << eu.Error();

    const unsigned int pairs = unsigned(c.attributes.size() + 1) / 2;
    const unsigned int urbStride = family == 3 ? 4 : 3;
    std::vector<gfxtest::SEUMessage> writes;
    for (const gfxtest::SEUMessage& m : eu.Messages())
    {
        if (m.Kind == gfxtest::EU_MESSAGE_URB_WRITE)
        {
            writes.push_back(m);
        }
    }
    ASSERT_EQ(writes.size(), pairs) << where;
    EXPECT_EQ(program->GetURBAllocationSize(), pairs * urbStride) << where;
    for (unsigned int k = 0; k < pairs; ++k)
    {
        const gfxtest::SEUMessage& m = writes[k];
        const bool last = k + 1 == pairs;
        EXPECT_EQ(m.UrbOffset, k * urbStride) << where << ", pair " << k;
        EXPECT_EQ(m.MessageLength, 4u) << where;
        EXPECT_EQ(m.EndOfThread, last) << where << ", pair " << k;
        EXPECT_EQ(m.Complete, last) << where << ", pair " << k;
        EXPECT_EQ(m.Handle(), 0x1000u) << where << ": the thread header goes first";
        for (unsigned int h = 0; h < 2 && 2 * k + h < c.attributes.size(); ++h)
        {
            const Attribute& a = c.attributes[2 * k + h];
            const bool raw = barycentric && k > 0;
            const auto rows =
                ReferenceRows(ReferenceValues(c, a, vertices, barycentric), p, working, raw);
            for (unsigned int row = 0; row < 3; ++row)
            {
                for (unsigned int ch = 0; ch < 4; ++ch)
                {
                    const double expected = rows[row][ch];
                    EXPECT_NEAR(AsFloat(m.Dword(1 + row, 4 * h + ch)), expected,
                                1e-5 * (1.0 + std::fabs(expected)))
                        << where << ", record " << 2 * k + h << ", row " << row << ", channel "
                        << ch;
                }
            }
        }
    }
    CGen4SetupKernelProgram::Delete(program);
}

// Perspective: texture coordinate 0 and the colour fully (modes 3 and 3), coordinate 1 not
// (mode 5); the secondary colour takes the default (5) in x, y, z and the fog mode (3) in w.
std::vector<Attribute> MixedAttributes()
{
    return {Position(), Slot(1, 0xF), Slot(2), Slot(3, 0xF), Slot(4, 0x8)};
}

std::vector<Attribute> FlatAttributes()
{
    return {Position(), Slot(1), Slot(2, 0xF), Slot(3), Slot(4),
            Slot(5),    Slot(6), Slot(7),      Slot(8)};
}

std::vector<Attribute> TwoSidedAttributes()
{
    return {Position(), Colour(1, 2), Colour(3, 4)};
}

// Inputs 2, 3 and 4 (a colour, a secondary colour, a perspective texture coordinate) are not
// written.
SetupKeyBuilder DefaultsKey(unsigned int geometry)
{
    return SetupKeyBuilder()
        .Outputs({Usage(P), Usage(T)})
        .Inputs({Unused(), Interpolated(T, 5), Interpolated(C, 5), Interpolated(S, 5),
                 Interpolated(T, 3, 1)})
        .Geometry(geometry);
}

std::vector<Attribute> DefaultsAttributes()
{
    return {Position(), Slot(1), Of(DEFAULT_PRIMARY), Of(DEFAULT_SECONDARY),
            Of(DEFAULT_VALUE, 0xF)};
}

// Barycentric setup: the position and the barycentric record, then three inputs (one of them
// perspective, which barycentric setup does not multiply).
SetupKeyBuilder BarycentricKey(unsigned int geometry)
{
    return SetupKeyBuilder()
        .Outputs({Usage(P), Usage(T), Usage(C), Usage(T, 1)})
        .Inputs({Unused(), Interpolated(T, 3), Interpolated(C, 5), Interpolated(T, 5, 1)})
        .Barycentric()
        .Geometry(geometry);
}

std::vector<Attribute> BarycentricAttributes()
{
    return {Position(), Of(BARYCENTRIC), Slot(1), Slot(2), Slot(3)};
}

Case With(Case c, unsigned int provokingVertex, bool backFacing)
{
    c.primitive.provokingVertex = provokingVertex;
    c.primitive.backFacing = backFacing;
    return c;
}

void RunAll(const std::vector<Case>& cases)
{
    for (unsigned int family : kFamilies)
    {
        for (const Case& c : cases)
        {
            RunCase(c, family);
        }
    }
}
} // namespace

// No pixel-shader input: the position alone, one pair of one record.
Case PositionOnly(unsigned int geometry)
{
    return {"position only",
            SetupKeyBuilder().Outputs({Usage(P)}).Geometry(geometry),
            {Position()},
            {},
            1};
}

TEST(CGen4SetupKernelCoefficients, Triangles)
{
    const Case flat = {"flat", SetupFlatKey(2), FlatAttributes(), {1, 3, 4, 5, 6, 8}, 9};
    const Case twoSided = {"two-sided", SetupTwoSidedKey(2), TwoSidedAttributes(), {}, 5};
    RunAll({
        {"perspective and not, a pair of one", SetupMixedKey(2), MixedAttributes(), {}, 5},
        With(flat, 0, false),
        With(flat, 1, false),
        With(flat, 2, false),
        With(twoSided, 0, false),
        With(twoSided, 0, true),
        {"default values and colours", DefaultsKey(2), DefaultsAttributes(), {}, 2},
        {"barycentric", BarycentricKey(2), BarycentricAttributes(), {}, 4},
        PositionOnly(2),
    });
}

TEST(CGen4SetupKernelCoefficients, Lines)
{
    const Case flat = {"flat", SetupFlatKey(1), FlatAttributes(), {1, 3, 4, 5, 6, 8}, 9};
    const Case twoSided = {"two-sided", SetupTwoSidedKey(1), TwoSidedAttributes(), {}, 5};
    Case wireframe = {"wireframe triangle", SetupMixedKey(2), MixedAttributes(), {}, 5};
    wireframe.key.Fill(1, 1);
    RunAll({
        {"perspective and not, a pair of one", SetupMixedKey(1), MixedAttributes(), {}, 5},
        wireframe,
        With(flat, 0, false),
        With(flat, 1, false),
        With(twoSided, 0, true),
        With(twoSided, 1, false),
        {"default values and colours", DefaultsKey(1), DefaultsAttributes(), {}, 2},
        {"barycentric", BarycentricKey(1), BarycentricAttributes(), {}, 4},
        PositionOnly(1),
    });
}

TEST(CGen4SetupKernelCoefficients, Points)
{
    // Texture coordinate 3 has sprites; coordinate 5 does not and keeps vertex 0's values
    // (multiplied by each position's own 1/W: mode 3); sprites of coordinate 7, which nothing
    // reads, change nothing.
    auto sprites = [](unsigned int origin)
    {
        return SetupKeyBuilder()
            .Outputs({Usage(P), Usage(T, 3), Usage(T, 5), Usage(C)})
            .Inputs({Unused(), Interpolated(T, 5), Interpolated(T, 3), Interpolated(C, 5)})
            .Sprite(3, origin)
            .Sprite(7, 1)
            .Geometry(0);
    };
    const std::vector<Attribute> spriteAttributes = {Position(), Sprite(0), Slot(2, 0xF), Slot(3)};
    std::vector<Attribute> flippedAttributes = spriteAttributes;
    flippedAttributes[1] = Sprite(1);
    Case pointFilled = {"point-filled triangle", SetupMixedKey(2), MixedAttributes(), {}, 5};
    pointFilled.key.Fill(2, 2);
    // Flat inputs have no jump table on points: every position reads vertex 0 anyway.
    RunAll({
        {"perspective and not", SetupMixedKey(0), MixedAttributes(), {}, 5},
        pointFilled,
        With({"flat", SetupFlatKey(0), FlatAttributes(), {}, 9}, 2, false),
        {"sprites, origin 0", sprites(0), spriteAttributes, {}, 4},
        {"sprites, origin 1", sprites(1), flippedAttributes, {}, 4},
        With({"two-sided", SetupTwoSidedKey(0), TwoSidedAttributes(), {}, 5}, 0, true),
        {"default values and colours", DefaultsKey(0), DefaultsAttributes(), {}, 2},
        {"barycentric", BarycentricKey(0), BarycentricAttributes(), {}, 4},
        PositionOnly(0),
    });
}

TEST(CGen4SetupKernelCoefficients, ADefaultColourStaysOnBothFaces)
{
    // The pixel shader reads a colour the previous stage does not write, while it writes a
    // back colour: the default colour is taken on the back face as well.
    const SetupKeyBuilder key = SetupKeyBuilder()
                                    .Outputs({Usage(P), Usage(BC)})
                                    .Inputs({Unused(), Unused(), Interpolated(C, 5)})
                                    .TwoSided()
                                    .Geometry(2);
    const Case c = {"default colour", key, {Position(), Of(DEFAULT_PRIMARY)}, {}, 2};
    RunAll({With(c, 0, false), With(c, 0, true)});
}
