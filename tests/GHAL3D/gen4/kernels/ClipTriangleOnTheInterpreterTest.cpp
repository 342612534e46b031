// Runs of the clipper's triangle code on the EU interpreter: the prologue, the clipping
// against the planes the clip flags name, and the vertex assembly of every record of the
// clipped polygon (through the solid fill output), compared with the reference of
// ClipperRunSupport: triangles inside, with one vertex outside each plane, wholly outside, on
// a plane, crossing several planes, with a NaN coordinate; the clip flags the kernel computes
// itself; the dummy point; the projections between clip and screen space.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/kernels/ClipperRunSupport.h"

using namespace G4HDL;
using namespace GHAL3D;
using gfxtest::AllChannels;
using gfxtest::Bits;
using gfxtest::CEUInterpreter;
using gfxtest::ClipConstants;
using gfxtest::CTestClipperProgram;
using gfxtest::KeyBuilder;
using gfxtest::ProgramFixture;
using gfxtest::RefRecord;
using gfxtest::Row;
using gfxtest::SEUMessage;
using gfxtest::URBVertex;

namespace
{
constexpr unsigned int kPosition = 1;
constexpr unsigned int kColor = 12;
constexpr unsigned int kTexture = 13;
constexpr unsigned int kFlat = 14;
constexpr unsigned int kAllPlanes = 0x3F;
constexpr unsigned int kFlatProvoking = 2; // triangle lists: the last vertex

struct Triangle
{
    float p[3][4];
};

// Position, an interpolated colour, a copied texture coordinate and a flat element. Family 7
// receives clip-space vertices with the second header row.
KeyBuilder TriangleKey(unsigned int family, unsigned int fill = 0)
{
    KeyBuilder key;
    key.Topology(10)
        .FrontFill(fill)
        .Elements({AllChannels(kPosition), AllChannels(kColor), AllChannels(kTexture),
                   AllChannels(kFlat)})
        .Output(0, 1, 3)
        .Output(1, 1, 3)
        .Output(2, 0, 0)
        .Output(3, 1, 2)
        .ClipEnables(true, true)
        .Has4DNDC(family == 7);
    return key;
}

unsigned int FirstElementRow(unsigned int family)
{
    return family == 7 ? 2 : 1;
}

// The input vertices: a header row of markers, the second header row on family 7 (in clip
// space), then the elements two per row.
std::vector<std::vector<Row>> Inputs(unsigned int headerRows, const Triangle& t)
{
    std::vector<std::vector<Row>> out;
    for (unsigned int i = 0; i < 3; ++i)
    {
        std::vector<Row> rows;
        Row header = {};
        for (unsigned int d = 0; d < 8; ++d)
        {
            header[d] = 0xA000 + 16 * i + d;
        }
        rows.push_back(header);
        if (headerRows == 2)
        {
            rows.push_back(Row{0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7});
        }
        const float f = float(i + 1);
        Row positionAndColor = gfxtest::FloatRow(
            {t.p[i][0], t.p[i][1], t.p[i][2], t.p[i][3], 0.1f * f, 0.2f * f, 0.3f * f, 4.0f * f});
        rows.push_back(positionAndColor);
        rows.push_back(Row{0xC00 + i, 0xC10 + i, 0xC20 + i, 0xC30 + i, 0xD00 + i, 0xD10 + i,
                           0xD20 + i, 0xD30 + i});
        out.push_back(rows);
    }
    return out;
}

Row Header(uint32_t word2)
{
    return Row{0x55, 0x11, word2, 0x33, 0x44, 0x66, 0x77, 0x88};
}

enum Projection
{
    STAY_IN_CLIP_SPACE,
    TO_SCREEN_SPACE,
    TO_SCREEN_SPACE_AND_BACK,
};

struct ClipRun
{
    gfxtest::EURunResult result = gfxtest::EU_RUN_ERROR;
    std::vector<SEUMessage> messages;
    std::vector<URBVertex> vertices;
    uint32_t clipFlags = 0; // ListPointers.2 as the run left it
};

struct ClipSetup
{
    unsigned int family = 7;
    KeyBuilder key = TriangleKey(7);
    Projection projection = STAY_IN_CLIP_SPACE;
    std::vector<std::pair<unsigned int, unsigned char>> workArounds;
    bool clip = true; // emit ClipTriangle and the output loop
    unsigned int headerRows = 2;
};

ClipRun RunTriangle(const ClipSetup& s, const Triangle& t, uint32_t headerWord)
{
    ProgramFixture f;
    for (const auto& wa : s.workArounds)
    {
        f.wa.Set(wa.first, wa.second);
    }
    CTestClipperProgram& p = f.Make(s.key, s.family);
    ClipRun run;
    EXPECT_EQ(p.Prepare(), 1u);
    EXPECT_EQ(p.InitRegisters(), 1u);
    if (s.clip)
    {
        EXPECT_EQ(p.ClipTriangle(), 1u);
        if (s.projection != STAY_IN_CLIP_SPACE)
        {
            EXPECT_EQ(p.ProjectClipToScreenSpace(), 1u);
            EXPECT_EQ(p.m_VertexPositionSpace, 1u);
        }
        if (s.projection == TO_SCREEN_SPACE_AND_BACK)
        {
            EXPECT_EQ(p.ProjectScreenToClipSpace(), 1u);
            EXPECT_EQ(p.m_VertexPositionSpace, 0u);
        }
        EXPECT_EQ(p.OutputTriangleSolidFill(), 1u);
    }
    EXPECT_EQ(p.EndOfThread(), 1u);
    EXPECT_EQ(gfxtest::FinishKernel(p), 1u);

    const gfxtest::KernelRun kernelRun = gfxtest::RunKernel(
        p, s.family, Header(headerWord), {ClipConstants()}, Inputs(s.headerRows, t));
    EXPECT_EQ(kernelRun.result, gfxtest::EU_RUN_END_OF_THREAD) << kernelRun.error;
    run.result = kernelRun.result;
    run.messages = kernelRun.messages;
    run.vertices = kernelRun.vertices;
    run.clipFlags = kernelRun.listPointers[2];
    return run;
}

std::vector<RefRecord> ReferencePolygon(const Triangle& t, unsigned int active,
                                        unsigned int fill = 0)
{
    const std::array<float, 8> extents = ClipConstants().Extents();
    std::vector<RefRecord> records;
    for (unsigned int i = 0; i < 3; ++i)
    {
        records.push_back(gfxtest::InputRecord(t.p[i], i, extents));
    }
    return gfxtest::ClipPolygon(records, active, extents, fill);
}

// The thread ended on the end label: family 7's FF_SYNC, after nothing else.
void ExpectDropped(const ClipRun& run)
{
    ASSERT_EQ(run.messages.size(), 1u);
    EXPECT_EQ(run.messages[0].Kind, gfxtest::EU_MESSAGE_FF_SYNC);
    EXPECT_TRUE(run.messages[0].EndOfThread);
}

// The run's vertices are the reference polygon's, in order, and the thread ended with the
// URB write of the end of the thread.
void ExpectPolygon(const ClipRun& run, const std::vector<RefRecord>& polygon, unsigned int family,
                   const Triangle& t, const KeyBuilder& key, bool screenSpace = false)
{
    ASSERT_FALSE(polygon.empty());
    ASSERT_EQ(run.vertices.size(), polygon.size());
    for (unsigned int v = 0; v < polygon.size(); ++v)
    {
        SCOPED_TRACE(::testing::Message() << "vertex " << v);
        EXPECT_EQ(run.vertices[v].messages, 1u);
        gfxtest::ExpectVertexRows(
            run.vertices[v],
            gfxtest::ExpectedVertex(key.key, polygon[v], Inputs(FirstElementRow(family), t),
                                    FirstElementRow(family), 3, screenSpace, kFlatProvoking));
    }
    ASSERT_FALSE(run.messages.empty());
    EXPECT_EQ(run.messages.back().Kind, gfxtest::EU_MESSAGE_URB_WRITE);
    EXPECT_TRUE(run.messages.back().EndOfThread);
}

const Triangle kInside = {
    {{0.0f, 0.0f, 0.5f, 1.0f}, {0.5f, 0.0f, 0.5f, 1.0f}, {0.0f, 0.5f, 0.5f, 1.0f}}};

// kInside with vertex v moved by (dx, dy, dz).
Triangle Moved(unsigned int v, float dx, float dy, float dz)
{
    Triangle t = kInside;
    t.p[v][0] += dx;
    t.p[v][1] += dy;
    t.p[v][2] += dz;
    return t;
}
} // namespace

TEST(ClipTriangleOnTheInterpreter, PolygonsMatchTheClippingRule)
{
    struct Case
    {
        const char* name;
        Triangle t;
        unsigned int active;
        size_t records;
    };
    const Case cases[] = {
        {"inside", kInside, kAllPlanes, 3},
        {"vertex 0 beyond plane 0 (x < -w)", Moved(0, -2.0f, 0, 0), kAllPlanes, 4},
        {"vertex 0 beyond plane 1 (x > w)", Moved(0, 2.0f, 0, 0), kAllPlanes, 4},
        {"vertex 0 beyond plane 2 (y < -w)", Moved(0, 0, -2.0f, 0), kAllPlanes, 4},
        {"vertex 0 beyond plane 3 (y > w)", Moved(0, 0, 2.0f, 0), kAllPlanes, 4},
        {"vertex 0 beyond plane 4 (z < 0)", Moved(0, 0, 0, -1.5f), kAllPlanes, 4},
        {"vertex 0 beyond plane 5 (z > w)", Moved(0, 0, 0, 1.5f), kAllPlanes, 4},
        {"vertex 1 beyond plane 1", Moved(1, 1.5f, 0, 0), kAllPlanes, 4},
        {"vertex 2 beyond plane 3, one plane active", Moved(2, 0, 1.5f, 0), 0x08, 4},
        {"two vertices beyond plane 1",
         {{{0.0f, 0.0f, 0.5f, 1.0f}, {3.0f, 0.2f, 0.5f, 1.0f}, {2.0f, 0.6f, 0.5f, 1.0f}}},
         kAllPlanes,
         3},
        {"vertex 1 on plane 1",
         {{{0.0f, 0.0f, 0.5f, 1.0f}, {1.0f, 0.0f, 0.5f, 1.0f}, {0.0f, 0.5f, 0.5f, 1.0f}}},
         kAllPlanes,
         3},
        {"vertex 1 on plane 1, vertex 0 beyond it",
         {{{2.0f, 0.0f, 0.5f, 1.0f}, {1.0f, 0.0f, 0.5f, 1.0f}, {0.0f, 0.5f, 0.5f, 1.0f}}},
         kAllPlanes,
         4},
        {"w of 2 beyond plane 3",
         {{{0.0f, 0.0f, 1.0f, 2.0f}, {1.0f, 3.0f, 1.0f, 2.0f}, {-1.0f, 0.5f, 1.0f, 2.0f}}},
         kAllPlanes,
         4},
        {"a beyond plane 0 not named by the flags", Moved(0, -2.0f, 0, 0), 0x20, 3},
        {"crossing every plane: nine records",
         {{{-1.6f, -2.0f, -0.4f, 1.0f}, {1.5f, 1.5f, 0.3f, 1.0f}, {-0.6f, -0.2f, 1.9f, 1.0f}}},
         kAllPlanes,
         9},
        {"eight records",
         {{{2.8f, -0.1f, 1.1f, 1.0f}, {-0.4f, 0.7f, -0.2f, 1.0f}, {-2.1f, -1.4f, 0.9f, 1.0f}}},
         kAllPlanes,
         8},
    };
    for (unsigned int family : {7u, 4u})
    {
        for (const Case& c : cases)
        {
            SCOPED_TRACE(::testing::Message() << "family " << family << ": " << c.name);
            ClipSetup s;
            s.family = family;
            s.key = TriangleKey(family);
            s.headerRows = FirstElementRow(family);
            const std::vector<RefRecord> polygon = ReferencePolygon(c.t, c.active);
            EXPECT_EQ(polygon.size(), c.records) << "the reference itself";
            const ClipRun run = RunTriangle(s, c.t, gfxtest::HardwareClipFlags(c.active));
            ExpectPolygon(run, polygon, family, c.t, s.key);
        }
    }
}

TEST(ClipTriangleOnTheInterpreter, OneVertexOutsideGivesTheListedOrder)
{
    // Record 0 alone outside: the intersection on edge 0-1, record 1, record 2, the
    // intersection on edge 2-0. Record 1 alone outside: record 0, the intersections on edges
    // 0-1 and 1-2, record 2. The weights tell the records apart.
    struct Case
    {
        unsigned int outside;
        float weights[4][3];
    };
    const Case cases[] = {
        {0, {{0.5f, 0.5f, 0}, {0, 1, 0}, {0, 0, 1}, {0.5f, 0, 0.5f}}},
        {1, {{1, 0, 0}, {0.5f, 0.5f, 0}, {0, 0.5f, 0.5f}, {0, 0, 1}}},
    };
    // Vertex 0 at x = -3 against x >= -1 meets edge 0-1 (to x = 1) and edge 2-0 (from x = 1)
    // half way; vertex 1 at x = 3 against x <= 1 likewise.
    const Triangle first = {
        {{-3.0f, 0.0f, 0.5f, 1.0f}, {1.0f, 0.0f, 0.5f, 1.0f}, {1.0f, 0.5f, 0.5f, 1.0f}}};
    const Triangle second = {
        {{-1.0f, 0.0f, 0.5f, 1.0f}, {3.0f, 0.0f, 0.5f, 1.0f}, {-1.0f, 0.5f, 0.5f, 1.0f}}};
    for (const Case& c : cases)
    {
        const Triangle& t = c.outside == 0 ? first : second;
        const ClipRun run =
            RunTriangle(ClipSetup(), t, gfxtest::HardwareClipFlags(c.outside == 0 ? 0x01 : 0x02));
        ASSERT_EQ(run.vertices.size(), 4u) << c.outside;
        for (unsigned int v = 0; v < 4; ++v)
        {
            // The weights show through the interpolated colour: 0.1 (w0 + 2 w1 + 3 w2).
            const float colour = gfxtest::Float(run.vertices[v].rows.at(2)[4]);
            const float want = 0.1f * (c.weights[v][0] + 2 * c.weights[v][1] + 3 * c.weights[v][2]);
            EXPECT_NEAR(colour, want, 1e-5f) << c.outside << " vertex " << v;
        }
    }
}

TEST(ClipTriangleOnTheInterpreter, WhollyOutsideEndsTheThreadWithoutOutput)
{
    const Triangle outside = {
        {{-2.0f, 0.0f, 0.5f, 1.0f}, {-3.0f, 0.5f, 0.5f, 1.0f}, {-2.5f, -0.5f, 0.5f, 1.0f}}};
    ASSERT_TRUE(ReferencePolygon(outside, kAllPlanes).empty());
    ExpectDropped(RunTriangle(ClipSetup(), outside, gfxtest::HardwareClipFlags(kAllPlanes)));

    // With the 800 MHz work-around a dummy point goes first: header word 7, a NaN in dword 7
    // of its header row, completing its entry.
    ClipSetup s;
    s.key = TriangleKey(7).WA800MHz(true);
    const ClipRun run = RunTriangle(s, outside, gfxtest::HardwareClipFlags(kAllPlanes));
    ASSERT_EQ(run.messages.size(), 2u);
    const SEUMessage& dummy = run.messages[0];
    EXPECT_EQ(dummy.Kind, gfxtest::EU_MESSAGE_URB_WRITE);
    EXPECT_EQ(dummy.Rows(), 2u);
    EXPECT_EQ(dummy.UrbOffset, 0u);
    EXPECT_TRUE(dummy.Complete);
    EXPECT_TRUE(dummy.Allocate);
    EXPECT_FALSE(dummy.EndOfThread);
    EXPECT_EQ(dummy.Dword(0, 2), 7u);
    EXPECT_EQ(dummy.Dword(0, 0), 0x55u) << "the header copy";
    for (unsigned int d = 0; d < 7; ++d)
    {
        EXPECT_EQ(dummy.Dword(1, d), 0u);
    }
    EXPECT_EQ(dummy.Dword(1, 7), 0x7FC00001u);
    EXPECT_EQ(run.messages[1].Kind, gfxtest::EU_MESSAGE_FF_SYNC);
    EXPECT_TRUE(run.messages[1].EndOfThread);
}

TEST(ClipTriangleOnTheInterpreter, ANaNCoordinateDropsThePrimitiveBeforeAnyOutput)
{
    for (unsigned int family : {7u, 4u})
    {
        for (unsigned int vertex = 0; vertex < 3; ++vertex)
        {
            for (unsigned int channel = 0; channel < 4; ++channel)
            {
                SCOPED_TRACE(::testing::Message() << "family " << family << " vertex " << vertex
                                                  << " channel " << channel);
                Triangle t = kInside;
                t.p[vertex][channel] = std::numeric_limits<float>::quiet_NaN();
                ClipSetup s;
                s.family = family;
                s.key = TriangleKey(family);
                s.headerRows = FirstElementRow(family);
                const ClipRun run = RunTriangle(s, t, gfxtest::HardwareClipFlags(kAllPlanes));
                EXPECT_TRUE(run.vertices.empty());
                if (family == 7)
                {
                    ExpectDropped(run);
                }
                else
                {
                    // The end label opens the tail: its URB write is all the thread sends.
                    ASSERT_EQ(run.messages.size(), 1u);
                    EXPECT_TRUE(run.messages[0].EndOfThread);
                }
            }
        }
    }
}

TEST(ClipTriangleOnTheInterpreter, ClipFlagsTheKernelComputesItself)
{
    // Under work-around byte 17 bits 3 to 5 and header bit 21 the kernel takes the planes
    // some vertex lies beyond (of those enabled) and drops a triangle wholly beyond one.
    struct Case
    {
        const char* name;
        Triangle t;
        bool guardBand;
        bool z;
        unsigned int beyond; // planes some vertex lies beyond
        bool dropped;
    };
    const Case cases[] = {
        {"inside", kInside, true, true, 0, false},
        {"vertex 0 beyond plane 1", Moved(0, 2.0f, 0, 0), true, true, 0x02, false},
        {"vertex 0 beyond planes 1 and 3", Moved(0, 2.0f, 2.0f, 0), true, true, 0x0A, false},
        {"vertex 2 beyond plane 5", Moved(2, 0, 0, 1.0f), true, true, 0x20, false},
        {"all beyond plane 0",
         {{{-2.0f, 0.0f, 0.5f, 1.0f}, {-3.0f, 0.5f, 0.5f, 1.0f}, {-2.5f, -0.5f, 0.5f, 1.0f}}},
         true,
         true,
         0x01,
         true},
        {"all beyond plane 4",
         {{{0.0f, 0.0f, -1.0f, 1.0f}, {0.5f, 0.0f, -1.0f, 1.0f}, {0.0f, 0.5f, -2.0f, 1.0f}}},
         true,
         true,
         0x10,
         true},
        // A plane whose clipping is off does not drop the triangle, but its flag stays set.
        {"all beyond plane 4, z clip off",
         {{{0.0f, 0.0f, -1.0f, 1.0f}, {0.5f, 0.0f, -1.0f, 1.0f}, {0.0f, 0.5f, -2.0f, 1.0f}}},
         true,
         false,
         0x10,
         false},
    };
    for (unsigned char bit : {0x08, 0x10, 0x20})
    {
        for (const Case& c : cases)
        {
            SCOPED_TRACE(::testing::Message() << "bit " << unsigned(bit) << ": " << c.name);
            ClipSetup s;
            s.key = TriangleKey(7).ClipEnables(c.guardBand, c.z);
            s.workArounds = {{17, bit}};
            s.clip = false;
            // Hardware flags that say something else: the kernel's own win.
            const ClipRun flagsOnly =
                RunTriangle(s, c.t, 0x00200000 | gfxtest::HardwareClipFlags(0x3F ^ c.beyond));
            if (c.dropped)
            {
                ExpectDropped(flagsOnly);
                continue;
            }
            uint32_t expected = 0;
            for (unsigned int plane = 0; plane < 6; ++plane)
            {
                if (((c.beyond >> plane) & 1) != 0)
                {
                    expected |= 0x80000000u >> plane;
                }
            }
            EXPECT_EQ(flagsOnly.clipFlags, expected);

            // Clipping follows those flags, whatever the enables.
            s.clip = true;
            const ClipRun run =
                RunTriangle(s, c.t, 0x00200000 | gfxtest::HardwareClipFlags(0x3F ^ c.beyond));
            const std::vector<RefRecord> polygon = ReferencePolygon(c.t, c.beyond);
            if (polygon.empty())
            {
                ExpectDropped(run);
            }
            else
            {
                ExpectPolygon(run, polygon, 7, c.t, s.key);
            }
        }
    }
}

TEST(ClipTriangleOnTheInterpreter, HardwareClipFlags)
{
    // Header bits 22 to 25 move to 28 to 31, bits 26 and 27 stay; nothing else is taken.
    // Without header bit 21 the work-around still takes them.
    for (bool workAround : {false, true})
    {
        for (uint32_t word : {0x00000000u, 0x0FC00000u, 0x03C00000u, 0x0C000000u, 0x01400000u,
                              0xF03FFFFFu, 0x0A80000Du})
        {
            ClipSetup s;
            s.clip = false;
            if (workAround)
            {
                s.workArounds = {{17, 0x38}};
            }
            const ClipRun run = RunTriangle(s, kInside, word);
            EXPECT_EQ(run.clipFlags, ((word & 0x03C00000u) << 6) | (word & 0x0C000000u))
                << std::hex << word;
        }
    }
}

TEST(ClipTriangleOnTheInterpreter, ScreenSpaceKeysSwapTheYPlaneFlags)
{
    // Work-around byte 17 bit 7 with screen-space positions: the flags of planes 2 and 3
    // (bits 29 and 28) change places; the other bits stay.
    struct Case
    {
        unsigned int active;
        uint32_t flags;
    };
    const Case cases[] = {{0x04, 0x10000000},
                          {0x08, 0x20000000},
                          {0x0C, 0x30000000},
                          {0x33, 0xCC000000},
                          {0x3F, 0xFC000000}};
    for (const Case& c : cases)
    {
        ClipSetup s;
        s.clip = false;
        s.key = TriangleKey(7).PositionSpace(1).Has4DNDC(false).ClipEnables(false, true);
        s.headerRows = 1;
        s.workArounds = {{17, 0x80}};
        EXPECT_EQ(RunTriangle(s, kInside, gfxtest::HardwareClipFlags(c.active)).clipFlags, c.flags)
            << c.active;
        s.workArounds.clear();
        const uint32_t unswapped =
            RunTriangle(s, kInside, gfxtest::HardwareClipFlags(c.active)).clipFlags;
        const uint32_t word = gfxtest::HardwareClipFlags(c.active);
        EXPECT_EQ(unswapped, ((word << 6) & 0xF0000000u) | (word & 0x0C000000u));
    }
}

TEST(ClipTriangleOnTheInterpreter, ProjectionsOfTheClippedPolygon)
{
    const Triangle t = {
        {{-2.0f, 0.0f, 1.0f, 2.0f}, {1.0f, 3.0f, 1.0f, 2.0f}, {-1.0f, 0.5f, 1.0f, 2.0f}}};
    const std::vector<RefRecord> polygon = ReferencePolygon(t, kAllPlanes);
    ASSERT_EQ(polygon.size(), 4u);
    std::vector<RefRecord> screen;
    for (const RefRecord& r : polygon)
    {
        screen.push_back(gfxtest::ToScreenSpace(r, ClipConstants()));
    }
    ClipSetup s;
    s.projection = TO_SCREEN_SPACE;
    ExpectPolygon(RunTriangle(s, t, gfxtest::HardwareClipFlags(kAllPlanes)), screen, 7, t, s.key,
                  true);
    // And back: the clip-space positions again, within rounding.
    s.projection = TO_SCREEN_SPACE_AND_BACK;
    ExpectPolygon(RunTriangle(s, t, gfxtest::HardwareClipFlags(kAllPlanes)), polygon, 7, t, s.key);
}
