// Tests of the clipper's register plan and prologue: the GRF numbers of every plan register by
// geometry class, with and without a viewport index (and the plan that would run past the
// register file); on the interpreter, what the prologue leaves in the registers (header copy,
// viewport constants, list pointers and counts, the clip-data records with their plane values
// and edge flags), the input projection of the screen-space work-around; which clip-flag
// code each work-around emits; and every routine of the program under allocation failure.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/kernels/ClipperRunSupport.h"
#include "support/AllocFailure.h"

using namespace G4HDL;
using namespace GHAL3D;
using gfxtest::AllChannels;
using gfxtest::Bits;
using gfxtest::CEUInterpreter;
using gfxtest::ClipConstants;
using gfxtest::CTestClipperProgram;
using gfxtest::Grf;
using gfxtest::KeyBuilder;
using gfxtest::ProgramFixture;
using gfxtest::Row;

namespace
{
constexpr unsigned int kPosition = 1;
constexpr unsigned int kColor = 12;
constexpr unsigned int kEdgeFlag = 16;
constexpr unsigned int kViewportIndex = 23;

// Four elements (two rows), the viewport index in element 3 when asked for.
KeyBuilder PlanKey(unsigned int topology, bool viewportIndex)
{
    KeyBuilder key;
    key.Topology(topology).Elements({AllChannels(kPosition), AllChannels(kColor),
                                     AllChannels(kColor),
                                     AllChannels(viewportIndex ? kViewportIndex : kColor)});
    return key;
}

struct Plan
{
    unsigned int constants[3];
    std::vector<unsigned int> inputs;
    unsigned int planeSigns; // then ViewportTransform .. Scratch0 one after the other
    int scratch1;            // -1: not allocated
    unsigned int firstListEntry;
    unsigned int listEntries;
    unsigned int headerCopy;
    unsigned int grfCount;
};

void ExpectPlan(const CTestClipperProgram& p, const Plan& plan)
{
    EXPECT_EQ(p.m_ThreadHeader, Grf(0));
    EXPECT_EQ(p.m_ViewportConstantsA, Grf(plan.constants[0]));
    EXPECT_EQ(p.m_ViewportConstantsB, Grf(plan.constants[1]));
    EXPECT_EQ(p.m_CommonConstants, Grf(plan.constants[2]));
    for (unsigned int i = 0; i < plan.inputs.size(); ++i)
    {
        EXPECT_EQ(p.m_InputVertex[i], Grf(plan.inputs[i])) << "input " << i;
    }
    const SKernelProgramRegister* row[] = {
        &p.m_PlaneSigns,   &p.m_ViewportTransform, &p.m_ClipExtents, &p.m_CommonConstantsLow,
        &p.m_ListPointers, &p.m_ListCounts,        &p.m_Scratch0};
    for (unsigned int k = 0; k < 7; ++k)
    {
        EXPECT_EQ(*row[k], Grf(plan.planeSigns + k)) << "register " << k << " after the inputs";
    }
    if (plan.scratch1 < 0)
    {
        EXPECT_EQ(p.m_Scratch1, (SKernelProgramRegister{0, 0, 0}));
    }
    else
    {
        EXPECT_EQ(p.m_Scratch1, Grf(unsigned(plan.scratch1)));
    }
    for (unsigned int j = 0; j < 18; ++j)
    {
        const SKernelProgramRegister want =
            j < plan.listEntries ? Grf(plan.firstListEntry + 2 * j) : SKernelProgramRegister{};
        EXPECT_EQ(p.m_VertexList[j], want) << "list entry " << j;
    }
    EXPECT_EQ(p.m_HeaderCopy, Grf(plan.headerCopy));
    EXPECT_EQ(p.GetGRFRegisterCount(), plan.grfCount);
    EXPECT_EQ(p.m_NullRegister, (SKernelProgramRegister{0, 0, 0}));
    EXPECT_EQ(p.m_Accumulator, (SKernelProgramRegister{0, 32, 0}));
    EXPECT_EQ(p.m_AddressRegister, (SKernelProgramRegister{0, 16, 0}));
}
} // namespace

TEST(ClipperRegisterPlan, TrianglesLinesAndPoints)
{
    struct Case
    {
        const char* name;
        unsigned int topology;
        bool viewportIndex;
        Plan plan;
    };
    // Three rows per vertex. Without a viewport index the constants sit at GRF 1 to 3 and the
    // vertices follow; with one, at 12 (16 rows), 28 (8 rows) and 36, and the list starts at
    // GRF 1 while its GRFs are still reserved after the last working register.
    const Case cases[] = {
        {"triangle", 10, false, {{1, 2, 3}, {4, 7, 10}, 13, 20, 21, 18, 57, 58}},
        {"triangle, viewport index", 10, true, {{12, 28, 36}, {37, 40, 43}, 46, 53, 1, 18, 90, 91}},
        {"polygon", 19, false, {{1, 2, 3}, {4, 7, 10}, 13, 20, 21, 18, 57, 58}},
        {"line", 4, false, {{1, 2, 3}, {4, 7}, 10, -1, 17, 4, 25, 26}},
        {"line, viewport index", 2, true, {{12, 28, 36}, {37, 40}, 43, -1, 1, 4, 58, 59}},
        {"point", 0, false, {{1, 2, 3}, {4}, 7, -1, 14, 2, 18, 19}},
        {"point, viewport index", 1, true, {{12, 28, 36}, {37}, 40, -1, 1, 2, 51, 52}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ProgramFixture f;
        CTestClipperProgram& p = f.Make(PlanKey(c.topology, c.viewportIndex), 4);
        ASSERT_EQ(p.Prepare(), 1u);
        EXPECT_EQ(p.m_VertexURBRows, 3u);
        ExpectPlan(p, c.plan);
        EXPECT_EQ(f.Count(), 0u) << "the plan emits nothing";
    }
}

TEST(ClipperRegisterPlan, AViewportIndexPlanStaysInsideTheRegisterFile)
{
    // 34 elements on family 7 with the second header row: 19 rows per vertex. Reserving the
    // list's 36 GRFs after Scratch1 would put the header copy at GRF 138, past the 128
    // registers; the list lies at GRF 1 and is not reserved again.
    ProgramFixture f;
    KeyBuilder key;
    key.Topology(10).Count(34).Has4DNDC(true);
    key.key.VertexElements.Elements[33].SetUsage(SHADER_CHANNEL_X,
                                                 static_cast<SHADER_USAGE>(kViewportIndex));
    CTestClipperProgram& p = f.Make(key, 7);
    ASSERT_EQ(p.Prepare(), 1u);
    ASSERT_TRUE(p.m_HasViewportIndex);
    EXPECT_EQ(p.m_VertexURBRows, 19u);
    ExpectPlan(p, Plan{{12, 28, 36}, {37, 56, 75}, 94, 101, 1, 18, 102, 103});

    // Where it fits the reservation stays: 26 elements (14 rows) put the inputs at GRF 37 to
    // 78, the working registers at 79 to 86, the list's 36 reserved GRFs at 87 to 122 and the
    // header copy at 123.
    ProgramFixture g;
    KeyBuilder fits;
    fits.Topology(10).Count(26);
    fits.key.VertexElements.Elements[0].SetUsage(SHADER_CHANNEL_X,
                                                 static_cast<SHADER_USAGE>(kViewportIndex));
    CTestClipperProgram& q = g.Make(fits, 4);
    ASSERT_EQ(q.Prepare(), 1u);
    EXPECT_EQ(q.m_VertexURBRows, 14u);
    ExpectPlan(q, Plan{{12, 28, 36}, {37, 51, 65}, 79, 86, 1, 18, 123, 124});
}

TEST(ClipperRegisterPlan, NeedsTheLibrary)
{
    ProgramFixture f;
    CTestClipperProgram& p = f.Make(PlanKey(10, false));
    EXPECT_EQ(p.MapRegisters(), 2u);
    EXPECT_EQ(p.InitRegisters(), 2u);
    EXPECT_EQ(p.InitClipData(), 2u);
    EXPECT_EQ(p.CheckEdgeFlag(0), 2u);
    EXPECT_EQ(p.ClipTriangle(), 2u);
    EXPECT_EQ(p.InterpolateClipData(CGen4ClipperKernelProgram::CKP_EDGE_VERTEX_NEXT), 2u);
    EXPECT_EQ(p.AssembleVertex(3), 2u);
    EXPECT_EQ(p.ProjectClipToScreenSpace(), 2u);
    EXPECT_EQ(p.ProjectScreenToClipSpace(), 2u);
    EXPECT_EQ(p.ProjectInputsScreenToClipSpace(), 2u);
    SKernelProgramRegister header = Grf(5, 3);
    SKernelProgramRegister message = gfxtest::Mrf(0);
    EXPECT_EQ(p.SyncAndAllocate(header, message), 2u);
    EXPECT_EQ(p.WriteURBData(Grf(5), 1, 1, true, Grf(6)), 2u);
    EXPECT_EQ(p.WASendDummyPrimitive(), 2u);
    EXPECT_EQ(p.SetOutputTopology(), 2u);
}

namespace
{
// A prologue-only kernel of the key, run on a payload; the interpreter after the run.
struct PrologueRun
{
    ProgramFixture f;
    CEUInterpreter eu;
    gfxtest::EURunResult result = gfxtest::EU_RUN_ERROR;

    PrologueRun(const KeyBuilder& key, unsigned int family, const Row& header,
                const std::vector<ClipConstants>& viewports,
                const std::vector<std::vector<Row>>& vertices,
                std::vector<std::pair<unsigned int, unsigned char>> workArounds = {})
        : eu(family)
    {
        for (const auto& wa : workArounds)
        {
            f.wa.Set(wa.first, wa.second);
        }
        CTestClipperProgram& p = f.Make(key, family);
        EXPECT_EQ(p.Prepare(), 1u);
        EXPECT_EQ(p.InitRegisters(), 1u);
        EXPECT_EQ(p.EndOfThread(), 1u);
        EXPECT_EQ(gfxtest::FinishKernel(p), 1u);
        const std::vector<uint8_t> kernel = gfxtest::KernelBytes(*p.GetProgram());
        EXPECT_TRUE(eu.Load(kernel.data(), kernel.size())) << eu.Error();
        gfxtest::LoadPayload(eu, p, header, viewports, vertices);
        result = eu.Run();
        EXPECT_EQ(result, gfxtest::EU_RUN_END_OF_THREAD) << eu.Error();
    }
    CTestClipperProgram& P() { return *f.program; }
    std::vector<float> Floats(const SKernelProgramRegister& reg, unsigned int sub = 0,
                              unsigned int count = 8)
    {
        return eu.GRF<float>(reg.RegisterNumber, sub, count);
    }
    std::vector<uint32_t> Words(const SKernelProgramRegister& reg, unsigned int sub = 0,
                                unsigned int count = 8)
    {
        return eu.GRF<uint32_t>(reg.RegisterNumber, sub, count);
    }
    // Fell through to the tail's URB write (not dropped on the end label).
    bool FellThrough() const
    {
        return !eu.Messages().empty() && eu.Messages().back().Kind == gfxtest::EU_MESSAGE_URB_WRITE;
    }
};

// Vertices of one header row and two element rows: position in element 0 and, when edge is
// set, the edge flag in element 3 (x).
std::vector<std::vector<Row>> Vertices(const float (*positions)[4], unsigned int count,
                                       const uint32_t* edges = nullptr)
{
    std::vector<std::vector<Row>> out;
    for (unsigned int i = 0; i < count; ++i)
    {
        Row header = {0xE0 + i, 1, 2, 3, 4, 5, 6, 7};
        Row first = gfxtest::FloatRow(
            {positions[i][0], positions[i][1], positions[i][2], positions[i][3], 9, 9, 9, 9});
        Row second = {0x99, 0x99, 0x99, 0x99, edges != nullptr ? edges[i] : 0x99, 0, 0, 0};
        out.push_back({header, first, second});
    }
    return out;
}

const float kTriangle[3][4] = {
    {0.5f, -2.0f, 0.25f, 1.0f}, {-0.5f, 0.5f, 3.0f, 2.0f}, {0.0f, 0.0f, -1.0f, 0.5f}};
const Row kHeader = {0x1234, 0x11, 0x0FC00005, 0x33, 0x44, 0x55, 0x66, 0x77};
} // namespace

TEST(ClipperPrologueOnTheInterpreter, RegistersAndClipData)
{
    ClipConstants c;
    PrologueRun run(PlanKey(10, false), 4, kHeader, {c}, Vertices(kTriangle, 3));
    CTestClipperProgram& p = run.P();
    ASSERT_TRUE(run.FellThrough());

    EXPECT_EQ(run.Words(p.m_HeaderCopy), std::vector<uint32_t>(kHeader.begin(), kHeader.end()));
    EXPECT_EQ(run.Floats(p.m_ViewportTransform),
              (std::vector<float>{c.scale[0], c.scale[1], c.scale[2], c.scale[3], c.offset[0],
                                  c.offset[1], c.offset[2], c.offset[3]}));
    const std::array<float, 8> extents = c.Extents();
    EXPECT_EQ(run.Floats(p.m_ClipExtents), std::vector<float>(extents.begin(), extents.end()));
    EXPECT_EQ(run.Floats(p.m_CommonConstantsLow, 0, 4),
              (std::vector<float>{c.common[0], c.common[1], c.common[2], c.common[3]}));
    EXPECT_EQ(run.Floats(p.m_PlaneSigns), (std::vector<float>{1, -1, 1, -1, 1, -1, 0, 0}));
    // Word 2 list A, word 3 list B (nine records on); dword 2 the record count, 4 the selector.
    const uint32_t lists =
        (p.m_VertexList[9].RegisterNumber * 32) << 16 | p.m_VertexList[0].RegisterNumber * 32;
    EXPECT_EQ(run.Words(p.m_ListPointers, 1, 1)[0], lists);
    EXPECT_EQ(run.Words(p.m_ListPointers, 0, 1)[0], 0u);
    EXPECT_EQ(run.Words(p.m_ListPointers, 3, 1)[0], 0u) << "hardware flags: not touched";
    EXPECT_EQ(run.Words(p.m_ListCounts), (std::vector<uint32_t>{0, 0, 3, 0, 0, 0, 0, 0}));
    for (unsigned int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(::testing::Message() << "record " << i);
        const gfxtest::RefRecord want = gfxtest::InputRecord(kTriangle[i], i, extents);
        const std::vector<float> got = run.Floats(p.m_VertexList[i], 0, 16);
        for (unsigned int d = 0; d < 14; ++d)
        {
            EXPECT_FLOAT_EQ(got[d], want.d[d]) << "dword " << d;
        }
        // Channels 6 and 7 of the plane values: (extent × w - w) × 0.
        EXPECT_EQ(got[14], 0.0f);
        EXPECT_EQ(got[15], 0.0f);
    }
}

TEST(ClipperPrologueOnTheInterpreter, ConstantsOfTheVertexViewport)
{
    // The viewport index (low word of its dword) picks row 12 + i of block A and the i-th
    // four floats of block B; the common row is shared.
    std::vector<ClipConstants> viewports(16);
    for (unsigned int v = 0; v < 16; ++v)
    {
        for (unsigned int k = 0; k < 4; ++k)
        {
            viewports[v].scale[k] = float(100 * v + k);
            viewports[v].offset[k] = float(100 * v + 10 + k);
            viewports[v].extents[k] = float(-(1.0f + v + 0.25f * k));
        }
    }
    for (uint32_t index : {0u, 3u, 10u, 15u})
    {
        SCOPED_TRACE(::testing::Message() << "viewport " << index);
        std::vector<std::vector<Row>> vertices = Vertices(kTriangle, 3);
        for (auto& v : vertices)
        {
            v[2][4] = 0xABCD0000u | index; // element 3, x: the high word is not read
        }
        PrologueRun run(PlanKey(10, true), 4, kHeader, viewports, vertices);
        CTestClipperProgram& p = run.P();
        const ClipConstants& c = viewports[index];
        EXPECT_EQ(run.Floats(p.m_ViewportTransform),
                  (std::vector<float>{c.scale[0], c.scale[1], c.scale[2], c.scale[3], c.offset[0],
                                      c.offset[1], c.offset[2], c.offset[3]}));
        const std::array<float, 8> extents = c.Extents();
        EXPECT_EQ(run.Floats(p.m_ClipExtents), std::vector<float>(extents.begin(), extents.end()));
        // The list at GRF 1 holds the records, made after the constants were copied.
        const gfxtest::RefRecord want = gfxtest::InputRecord(kTriangle[2], 2, extents);
        const std::vector<float> got = run.Floats(p.m_VertexList[2], 0, 14);
        for (unsigned int d = 0; d < 14; ++d)
        {
            EXPECT_FLOAT_EQ(got[d], want.d[d]) << "dword " << d;
        }
    }
}

TEST(ClipperPrologueOnTheInterpreter, EdgeFlags)
{
    // Unfilled triangles: the edge flag (dword 7) of a record is cleared when the vertex's
    // edge-flag element is 0; polygons take vertex 0's from header bit 8 and vertex 2's from
    // bit 9, vertex 1's edge always counts.
    struct Case
    {
        unsigned int topology;
        bool element;
        uint32_t headerBits;
        uint32_t edges[3];
        bool drawn[3];
    };
    const Case cases[] = {
        {10, true, 0, {1, 0, 0xFFFFFFFF}, {true, false, true}},
        {10, true, 0x300, {0, 0, 0}, {false, false, false}},
        {19, false, 0x000, {0, 0, 0}, {false, true, false}},
        {19, false, 0x100, {0, 0, 0}, {true, true, false}},
        {19, false, 0x200, {0, 0, 0}, {false, true, true}},
        {19, true, 0x300, {1, 0, 1}, {true, false, true}},
        {19, true, 0x100, {1, 1, 1}, {true, true, false}},
    };
    for (const Case& c : cases)
    {
        for (unsigned int fill : {1u, 2u})
        {
            SCOPED_TRACE(::testing::Message() << "topology " << c.topology << " header "
                                              << c.headerBits << " fill " << fill);
            KeyBuilder key;
            key.Topology(c.topology)
                .FrontFill(fill)
                .Elements({AllChannels(kPosition), AllChannels(kColor), AllChannels(kColor),
                           AllChannels(c.element ? kEdgeFlag : kColor)});
            // The primitive word always carries a topology code in bits 0 to 4.
            Row header = kHeader;
            header[2] = 0x05 | c.headerBits;
            PrologueRun run(key, 4, header, {ClipConstants()}, Vertices(kTriangle, 3, c.edges));
            for (unsigned int i = 0; i < 3; ++i)
            {
                EXPECT_EQ(run.Words(run.P().m_VertexList[i], 7, 1)[0], c.drawn[i] ? Bits(1.0f) : 0u)
                    << "vertex " << i;
            }
        }
    }
    // Solid fill keeps every flag.
    KeyBuilder solid = PlanKey(10, false);
    solid.key.VertexElements.Elements[3].SetUsage(SHADER_CHANNEL_X,
                                                  static_cast<SHADER_USAGE>(kEdgeFlag));
    const uint32_t off[3] = {0, 0, 0};
    PrologueRun run(solid, 4, kHeader, {ClipConstants()}, Vertices(kTriangle, 3, off));
    for (unsigned int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(run.Words(run.P().m_VertexList[i], 7, 1)[0], Bits(1.0f));
    }
}

TEST(ClipperPrologueOnTheInterpreter, LinesAndPointsBuildTheirRecords)
{
    for (unsigned int topology : {4u, 0u})
    {
        const unsigned int vertices = topology == 0 ? 1 : 2;
        const ClipConstants c;
        PrologueRun run(PlanKey(topology, false), 4, kHeader, {c}, Vertices(kTriangle, vertices));
        CTestClipperProgram& p = run.P();
        ASSERT_TRUE(run.FellThrough());
        const uint32_t lists = (p.m_VertexList[vertices].RegisterNumber * 32) << 16 |
                               p.m_VertexList[0].RegisterNumber * 32;
        EXPECT_EQ(run.Words(p.m_ListPointers, 1, 1)[0], lists) << topology;
        EXPECT_EQ(run.Words(p.m_ListCounts, 2, 1)[0], vertices);
        for (unsigned int i = 0; i < vertices; ++i)
        {
            const gfxtest::RefRecord want = gfxtest::InputRecord(kTriangle[i], i, c.Extents());
            const std::vector<float> got = run.Floats(p.m_VertexList[i], 0, 14);
            for (unsigned int d = 0; d < 14; ++d)
            {
                EXPECT_FLOAT_EQ(got[d], want.d[d]) << topology << " record " << i << " dword " << d;
            }
        }
    }
}

TEST(ClipperPrologueOnTheInterpreter, ScreenSpaceInputsAreProjectedToClipSpace)
{
    // Work-around byte 17 bit 7 with guard-band clipping and screen-space positions: w comes
    // from dword 7 of the vertex header (it holds 1 / w), x, y and z are
    // (screen - offset) × w / scale.
    const ClipConstants c;
    const float screen[3][4] = {
        {100.0f, 50.0f, 0.75f, 9.0f}, {640.0f, 0.0f, 0.5f, 9.0f}, {320.0f, 480.0f, 1.0f, 9.0f}};
    const float w[3] = {1.0f, 2.0f, 0.5f};
    std::vector<std::vector<Row>> vertices = Vertices(screen, 3);
    for (unsigned int i = 0; i < 3; ++i)
    {
        vertices[i][0][7] = Bits(1.0f / w[i]);
    }
    KeyBuilder key = PlanKey(10, false);
    key.PositionSpace(1).ClipEnables(true, false);
    for (bool workAround : {true, false})
    {
        SCOPED_TRACE(workAround);
        std::vector<std::pair<unsigned int, unsigned char>> was;
        if (workAround)
        {
            was.push_back({17, 0x80});
        }
        PrologueRun run(key, 7, kHeader, {c}, vertices, was);
        CTestClipperProgram& p = run.P();
        EXPECT_EQ(p.m_VertexPositionSpace, workAround ? 0u : 1u);
        for (unsigned int i = 0; i < 3; ++i)
        {
            float clip[4];
            for (unsigned int k = 0; k < 3; ++k)
            {
                clip[k] = workAround ? (screen[i][k] - c.offset[k]) * w[i] * (1.0f / c.scale[k])
                                     : screen[i][k];
            }
            clip[3] = workAround ? w[i] : screen[i][3];
            const std::vector<float> got = run.Floats(p.m_VertexList[i], 0, 4);
            for (unsigned int k = 0; k < 4; ++k)
            {
                EXPECT_NEAR(got[k], clip[k], 1e-4f * std::max(1.0f, std::fabs(clip[k])))
                    << "vertex " << i << " channel " << k;
            }
        }
    }
}

namespace
{
std::vector<std::string> PrologueListing(const KeyBuilder& key, unsigned int family,
                                         std::vector<std::pair<unsigned int, unsigned char>> was)
{
    ProgramFixture f;
    for (const auto& wa : was)
    {
        f.wa.Set(wa.first, wa.second);
    }
    CTestClipperProgram& p = f.Make(key, family);
    EXPECT_EQ(p.Prepare(), 1u);
    EXPECT_EQ(p.InitRegisters(), 1u);
    return f.Lines();
}
} // namespace

TEST(ClipperPrologueListing, ClipFlagCodeFollowsTheWorkArounds)
{
    const KeyBuilder clipSpace = PlanKey(10, false);
    KeyBuilder screenSpace = PlanKey(10, false);
    screenSpace.PositionSpace(1);
    // The kernel's own flags (the test of header bit 21, the reversal) only under byte 17
    // bits 3 to 5; the swap of bits 28 and 29 only under bit 7 with screen-space positions.
    struct Case
    {
        const KeyBuilder* key;
        std::vector<std::pair<unsigned int, unsigned char>> was;
        bool own;
        bool swap;
    };
    const Case cases[] = {
        {&clipSpace, {}, false, false},           {&clipSpace, {{17, 0x08}}, true, false},
        {&clipSpace, {{17, 0x10}}, true, false},  {&clipSpace, {{17, 0x20}}, true, false},
        {&clipSpace, {{17, 0x80}}, false, false}, {&screenSpace, {{17, 0x80}}, false, true},
        {&screenSpace, {}, false, false},         {&screenSpace, {{17, 0xB8}}, true, true},
    };
    for (const Case& c : cases)
    {
        const std::vector<std::string> lines = PrologueListing(*c.key, 4, c.was);
        const unsigned char bits = c.was.empty() ? 0 : c.was[0].second;
        SCOPED_TRACE(::testing::Message()
                     << "byte 17 " << unsigned(bits) << " screen " << (c.key == &screenSpace));
        EXPECT_EQ(gfxtest::Mentions(lines, "0x00200000:ud"), c.own ? 1u : 0u);
        EXPECT_EQ(gfxtest::Mentions(lines, "0x00000055:ud"), c.own ? 2u : 0u);
        EXPECT_EQ(gfxtest::Mentions(lines, "0x20000000:ud"), c.swap ? 1u : 0u);
        EXPECT_EQ(gfxtest::Mentions(lines, "0xCFFFFFFF:ud"), c.swap ? 1u : 0u);
        // The hardware flags always.
        EXPECT_EQ(gfxtest::Mentions(lines, "0x03C00000:ud"), 1u);
        EXPECT_EQ(gfxtest::Mentions(lines, "0x0C000000:ud"), 1u);
    }
}

TEST(ClipperPrologueListing, ClipTriangleWithoutClipEnablesIsOneMove)
{
    for (unsigned int enables = 0; enables < 4; ++enables)
    {
        ProgramFixture f;
        KeyBuilder key = PlanKey(10, false);
        key.ClipEnables((enables & 1) != 0, (enables & 2) != 0);
        CTestClipperProgram& p = f.Make(key, 4);
        ASSERT_EQ(p.Prepare(), 1u);
        ASSERT_EQ(p.ClipTriangle(), 1u);
        const std::vector<std::string> lines = f.Lines();
        ASSERT_FALSE(lines.empty());
        // a0.4 = the address of VertexList[3], past list A's three input records.
        char move[96];
        std::snprintf(move, sizeof(move), "mov (1) a0.4<1>:uw 0x%04X:uw { Align1, NoMask }",
                      p.m_VertexList[3].RegisterNumber * 32);
        EXPECT_EQ(lines[0], move);
        if (enables == 0)
        {
            EXPECT_EQ(lines.size(), 1u);
        }
        else
        {
            EXPECT_GT(lines.size(), 40u) << enables;
        }
    }
}

TEST(ClipperRoutines, EveryRoutineUnderAllocationFailure)
{
    struct Case
    {
        unsigned int topology;
        bool viewportIndex;
        unsigned int fill;
    };
    for (const Case& c :
         {Case{10, true, 1}, Case{19, false, 2}, Case{4, false, 0}, Case{0, true, 0}})
    {
        gfxtest::ForEachAllocationFailure(
            [&c](gfxtest::AllocFailurePoint& point)
            {
                ProgramFixture f;
                f.wa.Set(14, 0x80).Set(17, 0xB8).Set(36, 0x02);
                KeyBuilder key = PlanKey(c.topology, c.viewportIndex);
                key.FrontFill(c.fill).PositionSpace(1).ClipEnables(true, true).WA800MHz(true);
                CTestClipperProgram& p = f.Make(key, 7);
                SKernelProgramRegister header = {};
                SKernelProgramRegister message = gfxtest::Mrf(0);
                // Each step runs only while the ones before it succeeded.
                const std::function<RETVAL()> steps[] = {
                    [&] { return p.InitRegisters(); },
                    [&] { return p.ClipTriangle(); },
                    [&] { return p.ProjectScreenToClipSpace(); },
                    [&] { return p.ProjectClipToScreenSpace(); },
                    [&]
                    {
                        header = p.m_HeaderCopy;
                        return p.SyncAndAllocate(header, message);
                    },
                    [&] { return p.SetOutputTopology(); },
                    [&] { return p.AssembleVertex(3); },
                    [&] { return p.WriteURBData(p.m_HeaderCopy, 5, 2, true, p.m_InputVertex[0]); },
                    [&] { return p.WASendDummyPrimitive(); },
                    [&] { return p.EndOfThread(); },

                };
                // The stream and the library are the set-up; the routines run armed.
                ASSERT_EQ(p.Prepare(), 1u);
                point.Arm();
                RETVAL r = 1;
                for (const std::function<RETVAL()>& step : steps)
                {
                    if ((r & 1) != 0)
                    {
                        r = step();
                    }
                }
                if (point.Disarm())
                {
                    EXPECT_EQ(r, 8u);
                }
                else
                {
                    EXPECT_EQ(r, 1u);
                }
            });
    }
}
