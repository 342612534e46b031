// Whole clipper kernels, as the compile driver makes them, run on the EU interpreter: every
// geometry class and fill mode runs to the end of its thread; the solid, line and point
// output of triangles (the header words, the vertices, the edge flags, the reversal of
// reversed strip triangles, family 7's handle protocol); the culling and the depth bias,
// compared with a plain reference of the normal, the cull table and the offset formula; the
// line path (clipping, output) and the point path (the row-for-row copy and its URB writes,
// the dropped point).
//
// The reference of the triangle path: the face normal N = (P1 - P0) × (P2 - P0) of the first
// three records of the polygon as it stands (positions divided by w in clip space), negated
// for a reversed strip triangle and when the front-winding bit is set with clip-space
// positions or clear with screen-space ones; N.z above 0 is a back face. Cull mode 0 drops
// every triangle, 1 none, 2 all but back faces, 3 all but front faces. The depth offset is
// max(|Nx / Nz|, |Ny / Nz|) × slope factor + constant from the screen-space normal, added to
// z in screen space.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/kernels/ClipperRunSupport.h"
#include "GHAL3D/gen4/kernels/ConvertGeometryType.h"

using namespace G4HDL;
using namespace GHAL3D;
using gfxtest::AllChannels;
using gfxtest::Bits;
using gfxtest::ClipConstants;
using gfxtest::CTestClipperProgram;
using gfxtest::KernelRun;
using gfxtest::KeyBuilder;
using gfxtest::ProgramFixture;
using gfxtest::RefRecord;
using gfxtest::Row;
using gfxtest::SEUMessage;
using namespace gfxtest::clipper_inputs;

namespace
{
struct Compiled
{
    RETVAL result = 0;
    KernelRun run;
};

// The kernel of the key from Initialize, run on the payload.
Compiled CompileAndRun(const KeyBuilder& key, unsigned int family, uint32_t headerWord,
                       const std::vector<std::vector<Row>>& inputs,
                       const std::vector<std::pair<unsigned int, unsigned char>>& was = {},
                       const std::vector<ClipConstants>& viewports = {ClipConstants()})
{
    ProgramFixture f;
    for (const auto& wa : was)
    {
        f.wa.Set(wa.first, wa.second);
    }
    CTestClipperProgram& p = f.Make(key, family);
    Compiled c;
    c.result = p.Initialize();
    EXPECT_EQ(c.result, 1u);
    c.run = gfxtest::RunKernel(p, family, ClipperHeader(headerWord), viewports, inputs);
    EXPECT_EQ(c.run.result, gfxtest::EU_RUN_END_OF_THREAD) << c.run.error;
    return c;
}

std::vector<RefRecord> InputRecords(const std::vector<ClipperPosition>& positions)
{
    const std::array<float, 8> extents = ClipConstants().Extents();
    std::vector<RefRecord> records;
    for (unsigned int i = 0; i < positions.size(); ++i)
    {
        records.push_back(gfxtest::InputRecord(positions[i].data(), i, extents));
    }
    return records;
}

std::vector<RefRecord> Clipped(const std::vector<ClipperPosition>& positions, unsigned int active,
                               unsigned int fill, const std::vector<bool>& edgesOn = {})
{
    std::vector<RefRecord> records = InputRecords(positions);
    for (unsigned int i = 0; i < edgesOn.size(); ++i)
    {
        records[i].d[7] = edgesOn[i] ? 1.0f : 0.0f;
    }
    return gfxtest::ClipPolygon(records, active, ClipConstants().Extents(), fill);
}

// The reference of the normal, the culling and the depth offset.
std::array<float, 3> FaceNormal(const std::vector<RefRecord>& polygon, bool screenSpace,
                                bool reversed, bool frontWinding)
{
    float p[3][3];
    for (unsigned int i = 0; i < 3; ++i)
    {
        for (unsigned int c = 0; c < 3; ++c)
        {
            p[i][c] = screenSpace ? polygon[i].d[c] : polygon[i].d[c] / polygon[i].d[3];
        }
    }
    const float e1[3] = {p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]};
    const float e2[3] = {p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]};
    std::array<float, 3> n = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                              e1[0] * e2[1] - e1[1] * e2[0]};
    const bool negate = reversed != (frontWinding == !screenSpace);
    if (negate)
    {
        for (float& v : n)
        {
            v = -v;
        }
    }
    return n;
}

bool Kept(unsigned int cull, float facing)
{
    switch (cull)
    {
    case 0:
        return false;
    case 1:
        return true;
    case 2:
        return facing > 0.0f;
    default:
        return -facing > 0.0f;
    }
}

float DepthOffset(const std::array<float, 3>& n, const ClipConstants& c)
{
    const float slope = std::max(std::fabs(n[0] / n[2]), std::fabs(n[1] / n[2]));
    return slope * c.common[0] + c.common[1];
}

// Header dword 2 of a line's ends and of a point by facing.
uint32_t LineWord(bool start, bool backFacing)
{
    return ((backFacing ? 0x13u : 0x03u) << 2) | (start ? 2u : 1u);
}
uint32_t PointWord(bool backFacing)
{
    return ((backFacing ? 0x11u : 0x01u) << 2) | 3u;
}

// The provoking vertex of the flat elements: the first for polygons, the last for the other
// triangle topologies.
unsigned int Provoking(unsigned int topology)
{
    return topology == kPolygon ? 0 : 2;
}

// The vertices of the run are the records, in order, with these header words.
void ExpectVertices(const KernelRun& run, const std::vector<RefRecord>& records,
                    const std::vector<uint32_t>& words, const ClipperLayout& l,
                    const KeyBuilder& key, const std::vector<std::vector<Row>>& inputs,
                    unsigned int vertexCount, unsigned int provoking, bool screenSpace)
{
    ASSERT_EQ(run.vertices.size(), records.size());
    ASSERT_EQ(words.size(), records.size());
    for (unsigned int v = 0; v < records.size(); ++v)
    {
        SCOPED_TRACE(::testing::Message() << "vertex " << v);
        EXPECT_EQ(run.vertices[v].header[2], words[v]) << std::hex << run.vertices[v].header[2];
        gfxtest::ExpectVertexRows(
            run.vertices[v], gfxtest::ExpectedVertex(key.key, records[v], inputs, l.HeaderRows(),
                                                     vertexCount, screenSpace, provoking));
    }
}

// The line-fill output of the polygon: each edge whose start record has its flag set.
void ExpectEdges(const KernelRun& run, const std::vector<RefRecord>& polygon, bool backFacing,
                 const ClipperLayout& l, const KeyBuilder& key,
                 const std::vector<std::vector<Row>>& inputs, bool screenSpace = false)
{
    const unsigned int topology = key.key.NonOrthogonalState.GetPrimitiveTopology();
    std::vector<RefRecord> ends;
    std::vector<uint32_t> words;
    for (unsigned int i = 0; i < polygon.size(); ++i)
    {
        if (polygon[i].d[7] != 0.0f)
        {
            ends.push_back(polygon[i]);
            ends.push_back(polygon[(i + 1) % polygon.size()]);
            words.push_back(LineWord(true, backFacing));
            words.push_back(LineWord(false, backFacing));
        }
    }
    ExpectVertices(run, ends, words, l, key, inputs, 3, Provoking(topology), screenSpace);
}

// The point-fill output of the polygon: each record whose flag is set.
std::vector<RefRecord> DrawnPoints(const std::vector<RefRecord>& polygon)
{
    std::vector<RefRecord> points;
    for (const RefRecord& r : polygon)
    {
        if (r.d[7] != 0.0f)
        {
            points.push_back(r);
        }
    }
    return points;
}

// Family 7 synchronises and allocates once, before the first vertex; the others never.
void ExpectHandleProtocol(const KernelRun& run, unsigned int family)
{
    unsigned int syncs = 0;
    bool vertexSeen = false;
    for (const SEUMessage& m : run.messages)
    {
        if (m.Kind == gfxtest::EU_MESSAGE_FF_SYNC && !m.EndOfThread)
        {
            ++syncs;
            EXPECT_FALSE(vertexSeen) << "the FF_SYNC comes first";
        }
        vertexSeen = vertexSeen || (m.Kind == gfxtest::EU_MESSAGE_URB_WRITE && m.Rows() != 0);
    }
    EXPECT_EQ(syncs, family == 7 ? 1u : 0u);
}

// The thread wrote no vertex, or the dummy point alone (header word 7, a NaN in dword 7 of
// its header row), and ended.
void ExpectNothingWritten(const KernelRun& run, bool dummy = false)
{
    ASSERT_EQ(run.vertices.size(), dummy ? 1u : 0u);
    if (dummy)
    {
        EXPECT_EQ(run.vertices[0].header[2], 7u);
        EXPECT_EQ(run.vertices[0].rows.size(), 2u);
        EXPECT_EQ(run.vertices[0].rows.at(0)[7], 0x7FC00001u);
    }
    ASSERT_FALSE(run.messages.empty());
    EXPECT_TRUE(run.messages.back().EndOfThread);
}

uint32_t Flags(unsigned int active)
{
    return gfxtest::HardwareClipFlags(active);
}
} // namespace

TEST(ClipperKernelOnTheInterpreter, EveryGeometryClassAndFillModeRunsToTheEnd)
{
    // Each kernel compiles, its labels resolve, and it runs to the end of its thread with the
    // primitive's output: a fan of 3, three lines, three points or nothing for a triangle; one
    // line; one point. The second set turns on the work-arounds, the dummy primitive and the
    // depth bias; the third gives the vertices a viewport index.
    const unsigned int topologies[] = {0, 1,  2,  3,  4,  5,  6,  7,  8,
                                       9, 10, 11, 12, 13, 14, 15, 16, 19};
    for (unsigned int family : {3u, 4u, 6u, 7u})
    {
        for (unsigned int set = 0; set < 3; ++set)
        {
            for (unsigned int topology : topologies)
            {
                const unsigned int geometryClass = ConvertGeometryType(topology);
                for (unsigned int fill = 0; fill < (geometryClass == 2 ? 4u : 1u); ++fill)
                {
                    SCOPED_TRACE(::testing::Message()
                                 << "family " << family << " set " << set << " topology "
                                 << topology << " fill " << fill);
                    ClipperLayout l;
                    l.family = family;
                    KeyBuilder key = ClipperPathKey(l, topology, fill);
                    std::vector<std::pair<unsigned int, unsigned char>> was;
                    std::vector<ClipConstants> viewports = {ClipConstants()};
                    if (set == 1)
                    {
                        key.WA800MHz(true).DepthOffset(true);
                        was = {{14, 0x80}, {17, 0xB8}, {36, 0x02}};
                    }
                    else if (set == 2)
                    {
                        key.key.VertexElements.Elements[3].SetUsage(
                            SHADER_CHANNEL_X, static_cast<SHADER_USAGE>(kViewportIndex));
                        viewports.push_back(ClipConstants());
                    }
                    const unsigned int vertices = geometryClass == 2 ? 3 : geometryClass + 1;
                    const std::vector<ClipperPosition> positions(kClipperInside.begin(),
                                                                 kClipperInside.begin() + vertices);
                    std::vector<std::vector<Row>> inputs = ClipperInputs(l, positions);
                    if (set == 2)
                    {
                        // Element 3's x: viewport 1.
                        for (std::vector<Row>& rows : inputs)
                        {
                            rows[l.HeaderRows() + 1][4] = 1;
                        }
                    }
                    const Compiled c = CompileAndRun(key, family, kListCode | kPolygonEdges, inputs,
                                                     was, viewports);
                    const unsigned int perClass[3] = {1, 2, 0};
                    const unsigned int perFill[4] = {3, 6, 3, 0};
                    const size_t expected =
                        geometryClass == 2 ? perFill[fill] : perClass[geometryClass];
                    EXPECT_EQ(c.run.vertices.size(), expected);
                    ASSERT_FALSE(c.run.messages.empty());
                    EXPECT_TRUE(c.run.messages.back().EndOfThread);
                    // Start and end bits: a fan's first and last vertex, each line's two
                    // ends, every point.
                    for (unsigned int v = 0; v < c.run.vertices.size(); ++v)
                    {
                        const uint32_t word = c.run.vertices[v].header[2];
                        uint32_t bits = 0;
                        if (geometryClass == 0 || fill == 2)
                        {
                            bits = 3;
                        }
                        else if (geometryClass == 1 || fill == 1)
                        {
                            bits = v % 2 == 0 ? 2 : 1;
                        }
                        else
                        {
                            bits = v == 0 ? 2 : v + 1 == c.run.vertices.size() ? 1 : 0;
                        }
                        EXPECT_EQ(word & 3, bits) << v;
                    }
                }
            }
        }
    }
}

TEST(ClipperKernelOnTheInterpreter, SolidFillSendsOneFan)
{
    // An unclipped triangle: 0x1A, 0x18, 0x19; a polygon of five records: 0x1A, 0x18, 0x18,
    // 0x18, 0x19. The vertices are the polygon's records in list order.
    struct Case
    {
        const std::vector<ClipperPosition>* positions;
        unsigned int active;
        std::vector<uint32_t> words;
    };
    const Case cases[] = {
        {&kClipperInside, 0x3F, {0x1A, 0x18, 0x19}},
        {&kClipperTwoClips, 0x3F, {0x1A, 0x18, 0x18, 0x18, 0x19}},
    };
    for (unsigned int family : {7u, 4u})
    {
        for (const Case& c : cases)
        {
            SCOPED_TRACE(::testing::Message()
                         << "family " << family << " records " << c.words.size());
            ClipperLayout l;
            l.family = family;
            const KeyBuilder key = ClipperPathKey(l, kTriangleList, 0);
            const std::vector<std::vector<Row>> inputs = ClipperInputs(l, *c.positions);
            const Compiled run = CompileAndRun(key, family, kListCode | Flags(c.active), inputs);
            const std::vector<RefRecord> polygon = Clipped(*c.positions, c.active, 0);
            ASSERT_EQ(polygon.size(), c.words.size()) << "the reference itself";
            ExpectVertices(run.run, polygon, c.words, l, key, inputs, 3, 2, false);
            ExpectHandleProtocol(run.run, family);
        }
    }
}

TEST(ClipperKernelOnTheInterpreter, FamilySevenReadsTheElementsBehindTheHeaderRowsItReceives)
{
    // Family 7 receives the 4D NDC row only when the key has it, in clip space or in screen
    // space: the position the records start from and every element sent come from the rows
    // behind the header rows that arrived. Clip space without the row: a triangle clipped by
    // one plane; screen space with it: an unclipped triangle whose positions are copied.
    struct Case
    {
        bool screenSpace;
        const std::vector<ClipperPosition>* positions;
        unsigned int active;
        std::vector<uint32_t> words;
    };
    const std::vector<ClipperPosition> screen = {
        {100.0f, 100.0f, 0.2f, 1.0f}, {300.0f, 120.0f, 0.6f, 0.5f}, {200.0f, 300.0f, 0.9f, 1.0f}};
    const Case cases[] = {
        {false, &kClipperOneClip, 0x3F, {0x1A, 0x18, 0x18, 0x19}},
        {true, &screen, 0, {0x1A, 0x18, 0x19}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.screenSpace ? "screen space, 4D NDC row" : "clip space, no 4D NDC row");
        ClipperLayout l;
        l.screenSpace = c.screenSpace;
        l.ndc4D = c.screenSpace;
        const KeyBuilder key = ClipperPathKey(l, kTriangleList, 0);
        const std::vector<std::vector<Row>> inputs = ClipperInputs(l, *c.positions);
        ASSERT_EQ(inputs[0].size(), l.HeaderRows() + 2u);
        const Compiled run = CompileAndRun(key, 7, kListCode | Flags(c.active), inputs);
        const std::vector<RefRecord> polygon = Clipped(*c.positions, c.active, 0);
        ASSERT_EQ(polygon.size(), c.words.size()) << "the reference itself";
        ExpectVertices(run.run, polygon, c.words, l, key, inputs, 3, 2, c.screenSpace);
    }
}

TEST(ClipperKernelOnTheInterpreter, ReversedStripTrianglesAreSentTheOtherWayRound)
{
    // Solid strip topologies turn a reversed strip triangle (payload code 0x0D) round: the
    // fan starts at the polygon's last record. A strip triangle that is not reversed, and
    // every triangle list, keep the list order.
    struct Case
    {
        unsigned int topology;
        uint32_t code;
        bool reversed;
    };
    const Case cases[] = {
        {12, kReversedCode, true}, {13, kReversedCode, true}, {14, kReversedCode, true},
        {12, 0x05, false},         {14, 0x05, false},         {kTriangleList, kReversedCode, false},
    };
    for (const Case& c : cases)
    {
        for (const std::vector<ClipperPosition>* positions : {&kClipperInside, &kClipperOneClip})
        {
            SCOPED_TRACE(::testing::Message() << "topology " << c.topology << " code " << c.code
                                              << " clipped " << (positions == &kClipperOneClip));
            ClipperLayout l;
            const KeyBuilder key = ClipperPathKey(l, c.topology, 0);
            const std::vector<std::vector<Row>> inputs = ClipperInputs(l, *positions);
            const Compiled run = CompileAndRun(key, 7, c.code | Flags(0x3F), inputs);
            std::vector<RefRecord> polygon = Clipped(*positions, 0x3F, 0);
            if (c.reversed)
            {
                std::reverse(polygon.begin(), polygon.end());
            }
            std::vector<uint32_t> words(polygon.size(), 0x18);
            words.front() = 0x1A;
            words.back() = 0x19;
            ExpectVertices(run.run, polygon, words, l, key, inputs, 3, 2, false);
        }
    }
}

TEST(ClipperKernelOnTheInterpreter, LineFillSendsEveryEdgeWhoseFlagIsSet)
{
    // Each edge from record i to record i + 1 (the last back to record 0) whose start record
    // has its flag set is a two-vertex line strip: 0x0E, 0x0D front-facing, 0x4E, 0x4D back-
    // facing. A flag is cleared by the edge-flag element, by the polygon edge bits of the
    // header, and for every vertex clipping makes where an edge leaves the inside.
    struct Case
    {
        const char* name;
        const std::vector<ClipperPosition>* positions;
        unsigned int topology;
        bool edgeFlag;
        std::vector<uint32_t> edgeFlags;
        uint32_t headerEdges;
        std::vector<bool> on;
        unsigned int active;
    };
    const Case cases[] = {
        {"all edges, back-facing", &kClipperInside, kTriangleList, false, {}, 0, {}, 0x3F},
        {"all edges, front-facing", &kClipperMirrored, kTriangleList, false, {}, 0, {}, 0x3F},
        {"edge 1-2 off",
         &kClipperInside,
         kTriangleList,
         true,
         {1, 0, 1},
         0,
         {true, false, true},
         0x3F},
        {"edges of the element flags",
         &kClipperMirrored,
         kTriangleList,
         true,
         {0, 1, 0},
         0,
         {false, true, false},
         0x3F},
        {"polygon, first edge bit clear",
         &kClipperInside,
         kPolygon,
         false,
         {},
         0x200,
         {false, true, true},
         0x3F},
        {"polygon, last edge bit clear",
         &kClipperInside,
         kPolygon,
         false,
         {},
         0x100,
         {true, true, false},
         0x3F},
        {"polygon bits and element flags",
         &kClipperInside,
         kPolygon,
         true,
         {1, 0, 1},
         0x300,
         {true, false, true},
         0x3F},
        {"clipped by one plane", &kClipperOneClip, kTriangleList, false, {}, 0, {}, 0x3F},
        {"clipped, edge 2-0 off",
         &kClipperOneClip,
         kTriangleList,
         true,
         {1, 1, 0},
         0,
         {true, true, false},
         0x3F},
        {"clipped twice", &kClipperTwoClips, kTriangleList, false, {}, 0, {}, 0x3F},
    };
    for (unsigned int family : {7u, 4u})
    {
        for (const Case& c : cases)
        {
            SCOPED_TRACE(::testing::Message() << "family " << family << ": " << c.name);
            ClipperLayout l;
            l.family = family;
            l.edgeFlag = c.edgeFlag;
            const KeyBuilder key = ClipperPathKey(l, c.topology, 1);
            const std::vector<std::vector<Row>> inputs =
                ClipperInputs(l, *c.positions, c.edgeFlags);
            const Compiled run =
                CompileAndRun(key, family, kListCode | c.headerEdges | Flags(c.active), inputs);
            const std::vector<RefRecord> polygon = Clipped(*c.positions, c.active, 1, c.on);
            const bool back = FaceNormal(polygon, false, false, false)[2] > 0.0f;
            ExpectEdges(run.run, polygon, back, l, key, inputs);
            ExpectHandleProtocol(run.run, family);
        }
    }
}

TEST(ClipperKernelOnTheInterpreter, PointFillSendsEveryVertexWhoseFlagIsSet)
{
    // 0x07 front-facing, 0x47 back-facing; vertices made by clipping are never points.
    struct Case
    {
        const char* name;
        const std::vector<ClipperPosition>* positions;
        bool edgeFlag;
        std::vector<uint32_t> edgeFlags;
        std::vector<bool> on;
    };
    const Case cases[] = {
        {"all, back-facing", &kClipperInside, false, {}, {}},
        {"all, front-facing", &kClipperMirrored, false, {}, {}},
        {"vertex 1 off", &kClipperInside, true, {1, 0, 1}, {true, false, true}},
        {"clipped", &kClipperOneClip, false, {}, {}},
        {"clipped twice, vertex 2 off", &kClipperTwoClips, true, {1, 1, 0}, {true, true, false}},
    };
    for (unsigned int family : {7u, 4u})
    {
        for (const Case& c : cases)
        {
            SCOPED_TRACE(::testing::Message() << "family " << family << ": " << c.name);
            ClipperLayout l;
            l.family = family;
            l.edgeFlag = c.edgeFlag;
            const KeyBuilder key = ClipperPathKey(l, kTriangleList, 2);
            const std::vector<std::vector<Row>> inputs =
                ClipperInputs(l, *c.positions, c.edgeFlags);
            const Compiled run = CompileAndRun(key, family, kListCode | Flags(0x3F), inputs);
            const std::vector<RefRecord> polygon = Clipped(*c.positions, 0x3F, 2, c.on);
            const bool back = FaceNormal(polygon, false, false, false)[2] > 0.0f;
            const std::vector<RefRecord> points = DrawnPoints(polygon);
            ASSERT_LE(points.size(), 3u);
            ExpectVertices(run.run, points, std::vector<uint32_t>(points.size(), PointWord(back)),
                           l, key, inputs, 3, 2, false);
            ExpectHandleProtocol(run.run, family);
        }
    }
}

TEST(ClipperKernelOnTheInterpreter, CullingFollowsTheFaceNormal)
{
    // Triangles drawn as lines or points: the facing from the normal of the reference, the
    // cull table, the strip reversal and the winding rule, with clip-space and screen-space
    // positions. A culled triangle writes nothing; a kept one is sent with the codes of its
    // facing.
    const std::vector<ClipperPosition> edgeOn = {
        {0.0f, 0.0f, 0.5f, 1.0f}, {0.5f, 0.0f, 0.5f, 1.0f}, {0.25f, 0.0f, 0.2f, 1.0f}};
    const std::vector<ClipperPosition> screenCCW = {
        {100.0f, 100.0f, 0.5f, 1.0f}, {300.0f, 100.0f, 0.5f, 1.0f}, {100.0f, 300.0f, 0.5f, 1.0f}};
    const std::vector<ClipperPosition> screenCW = {screenCCW[0], screenCCW[2], screenCCW[1]};
    struct Shape
    {
        const char* name;
        const std::vector<ClipperPosition>* positions;
        bool screenSpace;
        unsigned int family;
    };
    const Shape shapes[] = {
        {"clip, one way", &kClipperInside, false, 7},
        {"clip, the other way", &kClipperMirrored, false, 7},
        {"clip, edge-on", &edgeOn, false, 7},
        {"clip, first families", &kClipperInside, false, 4},
        {"clip, clipped", &kClipperOneClip, false, 7},
        {"screen, one way", &screenCCW, true, 4},
        {"screen, the other way", &screenCW, true, 4},
        {"screen, family 7", &screenCW, true, 7},
    };
    struct Strip
    {
        unsigned int topology;
        uint32_t code;
    };
    const Strip strips[] = {{kTriangleList, kListCode}, {14, kReversedCode}, {12, 0x05}};
    for (const Shape& shape : shapes)
    {
        for (const Strip& strip : strips)
        {
            for (unsigned int cull = 0; cull < 4; ++cull)
            {
                for (unsigned int winding = 0; winding < 2; ++winding)
                {
                    for (unsigned int fill : {1u, 2u})
                    {
                        SCOPED_TRACE(::testing::Message()
                                     << shape.name << " topology " << strip.topology << " cull "
                                     << cull << " winding " << winding << " fill " << fill);
                        ClipperLayout l;
                        l.family = shape.family;
                        l.screenSpace = shape.screenSpace;
                        KeyBuilder key = ClipperPathKey(l, strip.topology, fill);
                        key.Cull(cull).FrontWinding(winding);
                        const std::vector<std::vector<Row>> inputs =
                            ClipperInputs(l, *shape.positions);
                        // Screen-space positions are not clipped: no clip flag is set.
                        const unsigned int active = shape.screenSpace ? 0 : 0x3F;
                        const Compiled run =
                            CompileAndRun(key, l.family, strip.code | Flags(active), inputs);
                        const std::vector<RefRecord> polygon =
                            Clipped(*shape.positions, active, fill);
                        const std::array<float, 3> n = FaceNormal(
                            polygon, shape.screenSpace, strip.code == kReversedCode, winding != 0);
                        if (!Kept(cull, n[2]))
                        {
                            ExpectNothingWritten(run.run);
                            continue;
                        }
                        const bool back = n[2] > 0.0f;
                        if (fill == 1)
                        {
                            ExpectEdges(run.run, polygon, back, l, key, inputs, shape.screenSpace);
                        }
                        else
                        {
                            const std::vector<RefRecord> points = DrawnPoints(polygon);
                            ExpectVertices(run.run, points,
                                           std::vector<uint32_t>(points.size(), PointWord(back)), l,
                                           key, inputs, 3, 2, shape.screenSpace);
                        }
                    }
                }
            }
        }
    }
}

namespace
{
// The records after the depth bias: in screen space, z plus the offset of the normal of the
// polygon's first three records; back in clip space when the positions were there (the
// exact positions again for a zero offset).
std::vector<RefRecord> Biased(std::vector<RefRecord> polygon, bool clipSpace,
                              const ClipConstants& c, float* offsetOut = nullptr)
{
    std::vector<RefRecord> screen = polygon;
    if (clipSpace)
    {
        for (RefRecord& r : screen)
        {
            r = gfxtest::ToScreenSpace(r, c);
        }
    }
    const float offset = DepthOffset(FaceNormal(screen, true, false, false), c);
    if (offsetOut != nullptr)
    {
        *offsetOut = offset;
    }
    if (clipSpace && offset == 0.0f)
    {
        return polygon;
    }
    for (RefRecord& r : screen)
    {
        r.d[2] += offset;
        if (clipSpace)
        {
            r = gfxtest::ToClipSpace(r, c);
        }
    }
    return screen;
}
} // namespace

TEST(ClipperKernelOnTheInterpreter, DepthBiasOfTheScreenSpaceNormal)
{
    // Line fill with the depth offset on: every record's z moves by the offset in screen
    // space; clip-space keys return to clip space. The normal comes from the first three
    // records of the current list, also when the polygon ends in list B (every active pass
    // moves it to the other list: one active plane leaves it there).
    ClipConstants steep;
    steep.common[0] = 2.0f;
    steep.common[1] = 0.25f;
    ClipConstants constantOnly;
    constantOnly.common[0] = 0.0f;
    constantOnly.common[1] = 0.125f;
    const std::vector<ClipperPosition> sloped = {
        {0.0f, 0.0f, 0.2f, 1.0f}, {0.5f, 0.0f, 0.6f, 2.0f}, {0.0f, 0.5f, 0.9f, 1.0f}};
    const std::vector<ClipperPosition> slopedClipped = {
        {-2.0f, 0.0f, 0.2f, 1.0f}, {0.5f, 0.0f, 0.6f, 2.0f}, {0.0f, 0.5f, 0.9f, 1.0f}};
    const std::vector<ClipperPosition> screen = {
        {100.0f, 100.0f, 0.2f, 1.0f}, {300.0f, 120.0f, 0.6f, 0.5f}, {120.0f, 300.0f, 0.9f, 1.0f}};
    struct Case
    {
        const char* name;
        const std::vector<ClipperPosition>* positions;
        const ClipConstants* constants;
        bool screenSpace;
        unsigned int family;
        unsigned int active;
    };
    const Case cases[] = {
        {"clip space", &sloped, &steep, false, 7, 0x3F},
        {"clip space, first families", &sloped, &steep, false, 4, 0x3F},
        {"clip space, a constant offset", &sloped, &constantOnly, false, 7, 0x3F},
        {"clip space, in list B", &slopedClipped, &steep, false, 7, 0x01},
        {"clip space, in list B, first families", &slopedClipped, &steep, false, 4, 0x01},
        {"clip space, in list B, unclipped", &sloped, &steep, false, 7, 0x04},
        {"clip space, clipped, in list A", &slopedClipped, &steep, false, 7, 0x3F},
        {"screen space", &screen, &steep, true, 4, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ClipperLayout l;
        l.family = c.family;
        l.screenSpace = c.screenSpace;
        KeyBuilder key = ClipperPathKey(l, kTriangleList, 1);
        key.DepthOffset(true);
        const std::vector<std::vector<Row>> inputs = ClipperInputs(l, *c.positions);
        const Compiled run =
            CompileAndRun(key, l.family, kListCode | Flags(c.active), inputs, {}, {*c.constants});
        const std::vector<RefRecord> polygon = Clipped(*c.positions, c.active, 1);
        float offset = 0.0f;
        const std::vector<RefRecord> biased =
            Biased(polygon, !c.screenSpace, *c.constants, &offset);
        EXPECT_GT(std::fabs(offset), 0.01f) << "the reference itself";
        if (c.active == 0x01)
        {
            // The slots of list A still hold the input triangle in clip space: a normal read
            // from there would give another offset.
            const float stale = DepthOffset(
                FaceNormal(InputRecords(*c.positions), true, false, false), *c.constants);
            EXPECT_GT(std::fabs(stale - offset), 0.1f) << "the reference tells the lists apart";
        }
        const bool back = FaceNormal(biased, c.screenSpace, false, false)[2] > 0.0f;
        ExpectEdges(run.run, biased, back, l, key, inputs, c.screenSpace);
    }
}

TEST(ClipperKernelOnTheInterpreter, AZeroDepthOffsetRestoresTheClipSpacePositionsExactly)
{
    // The offset is 0: the positions saved before the projection come back bit for bit (the
    // position element of every vertex is the input position itself).
    ClipConstants zero;
    zero.common[0] = 0.0f;
    zero.common[1] = 0.0f;
    const std::vector<ClipperPosition> positions = {
        {0.1f, 0.3f, 0.2f, 1.3f}, {0.7f, -0.1f, 0.6f, 1.7f}, {-0.2f, 0.5f, 0.9f, 1.1f}};
    for (unsigned int family : {7u, 4u})
    {
        SCOPED_TRACE(family);
        ClipperLayout l;
        l.family = family;
        KeyBuilder key = ClipperPathKey(l, kTriangleList, 1);
        key.DepthOffset(true);
        const std::vector<std::vector<Row>> inputs = ClipperInputs(l, positions);
        const Compiled run =
            CompileAndRun(key, family, kListCode | Flags(0x3F), inputs, {}, {zero});
        ASSERT_EQ(run.run.vertices.size(), 6u);
        const unsigned int ends[6] = {0, 1, 1, 2, 2, 0};
        for (unsigned int v = 0; v < 6; ++v)
        {
            const Row& element = run.run.vertices[v].rows.at(l.HeaderRows());
            for (unsigned int d = 0; d < 4; ++d)
            {
                EXPECT_EQ(element[d], Bits(positions[ends[v]][d])) << "vertex " << v << " " << d;
            }
        }
    }
}

TEST(ClipperKernelOnTheInterpreter, ScreenSpacePositionsClippedInClipSpace)
{
    // Work-around byte 17 bit 7 with guard-band clipping: the screen-space inputs go to clip
    // space, are clipped there (one pass: the polygon ends in list B), return to screen space,
    // and the depth bias and the facing come from that polygon.
    const ClipConstants c;
    const std::vector<ClipperPosition> screen = {
        {700.0f, 100.0f, 0.2f, 1.0f}, {500.0f, 120.0f, 0.6f, 0.5f}, {600.0f, 300.0f, 0.9f, 1.0f}};
    ClipperLayout l;
    l.family = 4;
    l.screenSpace = true;
    KeyBuilder key = ClipperPathKey(l, kTriangleList, 1);
    key.DepthOffset(true).ClipEnables(true, false);
    const std::vector<std::vector<Row>> inputs = ClipperInputs(l, screen);
    const Compiled run = CompileAndRun(key, 4, kListCode | Flags(0x02), inputs, {{17, 0x80}});
    std::vector<ClipperPosition> clip;
    for (const ClipperPosition& s : screen)
    {
        RefRecord r;
        std::copy(s.begin(), s.end(), r.d);
        r = gfxtest::ToClipSpace(r, c);
        clip.push_back({r.d[0], r.d[1], r.d[2], r.d[3]});
    }
    std::vector<RefRecord> polygon = Clipped(clip, 0x02, 1);
    ASSERT_EQ(polygon.size(), 4u);
    for (RefRecord& r : polygon)
    {
        r = gfxtest::ToScreenSpace(r, c);
    }
    const std::vector<RefRecord> biased = Biased(polygon, false, c);
    const bool back = FaceNormal(biased, true, false, false)[2] > 0.0f;
    ExpectEdges(run.run, biased, back, l, key, inputs, true);
}

TEST(ClipperKernelOnTheInterpreter, LinesAreClippedAndSentAsOneStrip)
{
    // Both ends inside: the input weights (1, 0) and (0, 1). One end beyond a plane: that end
    // becomes the intersection. Both beyond one plane: nothing is written (after the dummy
    // point of the 800 MHz work-around). The line is 0x0E, 0x0D; family 7 synchronises once.
    struct Case
    {
        const char* name;
        std::vector<ClipperPosition> ends;
        size_t vertices;
    };
    const Case cases[] = {
        {"inside", {{0.0f, 0.0f, 0.5f, 1.0f}, {0.5f, 0.5f, 0.5f, 1.0f}}, 2},
        {"leaves through plane 1", {{0.0f, 0.0f, 0.5f, 1.0f}, {3.0f, 0.5f, 0.5f, 1.0f}}, 2},
        {"enters through plane 3", {{0.0f, 3.0f, 0.5f, 2.0f}, {0.5f, 0.5f, 0.2f, 1.0f}}, 2},
        {"through planes 0 and 5", {{-3.0f, 0.0f, 0.5f, 1.0f}, {0.5f, 0.5f, 1.2f, 1.0f}}, 2},
        {"beyond plane 4", {{0.0f, 0.0f, -0.5f, 1.0f}, {0.5f, 0.5f, -0.1f, 1.0f}}, 0},
    };
    for (unsigned int family : {7u, 4u, 3u})
    {
        for (bool dummy : {false, true})
        {
            for (const Case& c : cases)
            {
                SCOPED_TRACE(::testing::Message()
                             << "family " << family << " dummy " << dummy << ": " << c.name);
                ClipperLayout l;
                l.family = family;
                KeyBuilder key = ClipperPathKey(l, kLineList, 0);
                key.WA800MHz(dummy);
                const std::vector<std::vector<Row>> inputs = ClipperInputs(l, c.ends);
                const Compiled run = CompileAndRun(key, family, Flags(0x3F), inputs);
                const std::vector<RefRecord> line =
                    gfxtest::ClipLineRecords(InputRecords(c.ends), 0x3F, ClipConstants().Extents());
                ASSERT_EQ(line.size(), c.vertices) << "the reference itself";
                if (line.empty())
                {
                    ExpectNothingWritten(run.run, dummy);
                    continue;
                }
                ExpectVertices(run.run, line, {0x0E, 0x0D}, l, key, inputs, 2, 1, false);
                ExpectHandleProtocol(run.run, family);
            }
        }
    }
}

TEST(ClipperKernelOnTheInterpreter, ScreenSpaceLinesClippedInClipSpace)
{
    const ClipConstants c;
    const std::vector<ClipperPosition> screen = {{100.0f, 100.0f, 0.5f, 1.0f},
                                                 {900.0f, 200.0f, 0.5f, 0.5f}};
    ClipperLayout l;
    l.family = 4;
    l.screenSpace = true;
    KeyBuilder key = ClipperPathKey(l, kLineList, 0);
    key.ClipEnables(true, false);
    const std::vector<std::vector<Row>> inputs = ClipperInputs(l, screen);
    const Compiled run = CompileAndRun(key, 4, Flags(0x02), inputs, {{17, 0x80}});
    std::vector<RefRecord> line;
    for (unsigned int i = 0; i < 2; ++i)
    {
        RefRecord r;
        std::copy(screen[i].begin(), screen[i].end(), r.d);
        r = gfxtest::ToClipSpace(r, c);
        line.push_back(gfxtest::InputRecord(r.d, i, c.Extents()));
    }
    line = gfxtest::ClipLineRecords(line, 0x02, c.Extents());
    ASSERT_EQ(line.size(), 2u);
    for (RefRecord& r : line)
    {
        r = gfxtest::ToScreenSpace(r, c);
    }
    ExpectVertices(run.run, line, {0x0E, 0x0D}, l, key, inputs, 2, 1, true);
}

TEST(ClipperKernelOnTheInterpreter, PointsAreCopiedRowForRow)
{
    // A point with clip flags 0 reaches the URB as it arrived: a plain write of the rows that
    // fit behind the header (13 with 16 message registers; at most 8 per message under
    // work-around byte 36 bit 1), then the completing write of the rest (the header alone when
    // nothing is left), every row at its own offset; header dword 2 is 7.
    struct Case
    {
        unsigned int family;
        unsigned int elements;
        bool shortWrites;
        std::vector<gfxtest::URBWrite> writes;
    };
    const Case cases[] = {
        {4, 10, false, {{6, 0, false}, {0, 6, true}}},
        {4, 28, false, {{13, 0, false}, {2, 13, true}}},
        {7, 34, false, {{13, 0, false}, {6, 13, true}}},
        {4, 28, true, {{8, 0, false}, {5, 8, false}, {2, 13, true}}},
        {3, 14, true, {{8, 0, false}, {0, 8, true}}},
        {6, 2, true, {{2, 0, false}, {0, 2, true}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "family " << c.family << " elements " << c.elements
                                          << " short " << c.shortWrites);
        KeyBuilder key;
        key.Topology(kPointList).Count(c.elements).ClipEnables(true, true).Has4DNDC(c.family == 7);
        key.key.VertexElements.Elements[0].SetUsage(SHADER_CHANNEL_X,
                                                    static_cast<SHADER_USAGE>(kPosition));
        const unsigned int rows =
            (c.elements + 1) / 2 + 1 + (c.family == 7 ? 1 : 0); // the 4D NDC row on family 7
        std::vector<Row> vertex;
        for (unsigned int r = 0; r < rows; ++r)
        {
            Row row;
            for (unsigned int d = 0; d < 8; ++d)
            {
                row[d] = Bits(float(10 * r + d) + 0.25f);
            }
            vertex.push_back(row);
        }
        std::vector<std::pair<unsigned int, unsigned char>> was;
        if (c.shortWrites)
        {
            was.push_back({36, 0x02});
        }
        const Compiled run = CompileAndRun(key, c.family, 0, {vertex}, was);
        gfxtest::ExpectURBWrites(run.run.messages, c.writes, 0x55);
        ASSERT_EQ(run.run.vertices.size(), 1u);
        const gfxtest::URBVertex& v = run.run.vertices[0];
        EXPECT_EQ(v.header[2], 7u);
        ASSERT_EQ(v.rows.size(), rows);
        for (unsigned int r = 0; r < rows; ++r)
        {
            EXPECT_EQ(v.rows.at(r), vertex[r]) << "row " << r;
        }
        EXPECT_TRUE(run.run.messages.back().EndOfThread);
    }
}

TEST(ClipperKernelOnTheInterpreter, APointWithClipFlagsIsDropped)
{
    // Any clip flag: no URB write at all, or the dummy point alone under the 800 MHz
    // work-around (header word 7, a NaN in dword 7 of its row).
    for (unsigned int family : {7u, 4u})
    {
        for (bool dummy : {false, true})
        {
            for (unsigned int active : {0x01u, 0x10u, 0x3Fu})
            {
                SCOPED_TRACE(::testing::Message()
                             << "family " << family << " dummy " << dummy << " planes " << active);
                KeyBuilder key;
                key.Topology(kPointList)
                    .Elements({AllChannels(kPosition), AllChannels(kColor)})
                    .WA800MHz(dummy)
                    .Has4DNDC(family == 7);
                const unsigned int rows = family == 7 ? 3 : 2;
                const std::vector<Row> vertex(rows, gfxtest::FloatRow({0.5f, 0.5f, 0.5f, 1.0f}));
                const Compiled run = CompileAndRun(key, family, Flags(active), {vertex});
                ExpectNothingWritten(run.run, dummy);
            }
        }
    }
}
