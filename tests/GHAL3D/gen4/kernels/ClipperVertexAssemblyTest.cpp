// Tests of the clipper's URB output on the EU interpreter: the vertex assembly of one record
// (header row, interpolated, copied, flat and position elements, the rows of each write and
// their URB offsets, with 3 to 34 elements, the second header row of family 7 and the short
// writes of work-around byte 36), the chunked URB write of GRF rows, the handle protocol of
// family 7, and the output topology word.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/kernels/ClipperRunSupport.h"

using namespace G4HDL;
using namespace GHAL3D;
using gfxtest::Bits;
using gfxtest::CEUInterpreter;
using gfxtest::CTestClipperProgram;
using gfxtest::KeyBuilder;
using gfxtest::ProgramFixture;
using gfxtest::RefRecord;
using gfxtest::Row;
using gfxtest::SEUMessage;

namespace
{
constexpr unsigned int kPosition = 1;
const Row kHeader = {0x4321, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77};

// count elements: element 1 the position; the others in turn interpolated (mode 3),
// copied, flat (mode 2) and interpolated by the default mode (1).
KeyBuilder AssemblyKey(unsigned int topology, unsigned int count)
{
    KeyBuilder key;
    key.Topology(topology).Count(count);
    for (unsigned int k = 0; k < count; ++k)
    {
        const unsigned int usage = k == 1 ? kPosition : 30 + k % 4;
        for (unsigned int c = 0; c < 4; ++c)
        {
            key.key.VertexElements.Elements[k].SetUsage(static_cast<SHADER_CHANNEL>(c),
                                                        static_cast<SHADER_USAGE>(usage));
        }
        static const unsigned int kOutputs[4][2] = {{1, 3}, {0, 0}, {1, 2}, {1, 1}};
        key.Output(k, kOutputs[k % 4][0], kOutputs[k % 4][1]);
    }
    return key;
}

// Input rows whose dwords are distinct floats.
std::vector<std::vector<Row>> AssemblyInputs(unsigned int vertices, unsigned int rows)
{
    std::vector<std::vector<Row>> out(vertices);
    for (unsigned int i = 0; i < vertices; ++i)
    {
        for (unsigned int r = 0; r < rows; ++r)
        {
            Row row;
            for (unsigned int d = 0; d < 8; ++d)
            {
                row[d] = Bits(float(1000 * i + 10 * r + d) + 0.5f);
            }
            out[i].push_back(row);
        }
    }
    return out;
}

RefRecord Record(std::initializer_list<float> position, std::initializer_list<float> weights)
{
    RefRecord r;
    unsigned int k = 0;
    for (float v : position)
    {
        r.d[k++] = v;
    }
    k = 4;
    for (float v : weights)
    {
        r.d[k++] = v;
    }
    r.d[7] = 1.0f;
    return r;
}

struct AssemblyRun
{
    std::vector<SEUMessage> messages;
    std::vector<gfxtest::URBVertex> vertices;
    std::vector<std::string> lines;
    unsigned int firstElementRow = 1;
};

// AssembleVertex alone on a record at VertexList[4], a0.0 pointing at it and the header in
// m2 and in HeaderCopy, with the program field VertexPositionSpace as given.
AssemblyRun RunAssembly(const KeyBuilder& key, unsigned int family, unsigned int vertexCount,
                        const RefRecord& record, unsigned int positionSpace,
                        std::vector<std::pair<unsigned int, unsigned char>> was = {})
{
    ProgramFixture f;
    for (const auto& wa : was)
    {
        f.wa.Set(wa.first, wa.second);
    }
    CTestClipperProgram& p = f.Make(key, family);
    AssemblyRun run;
    EXPECT_EQ(p.Prepare(), 1u);
    p.m_VertexPositionSpace = positionSpace;
    EXPECT_EQ(p.AssembleVertex(vertexCount), 1u);
    run.lines = f.Lines();
    EXPECT_EQ(gfxtest::FinishKernel(p), 1u);

    const unsigned int vertices = vertexCount;
    const std::vector<std::vector<Row>> inputs = AssemblyInputs(vertices, p.m_VertexURBRows);
    CEUInterpreter eu(family);
    const std::vector<uint8_t> kernel = gfxtest::KernelBytes(*p.GetProgram());
    EXPECT_TRUE(eu.Load(kernel.data(), kernel.size())) << eu.Error();
    gfxtest::LoadPayload(eu, p, kHeader, {}, inputs);
    const unsigned int at = p.m_VertexList[4].RegisterNumber;
    for (unsigned int d = 0; d < 16; ++d)
    {
        eu.SetGRF<float>(at + d / 8, d % 8, {record.d[d]});
    }
    eu.SetARF<uint16_t>(0x10, 0, {uint16_t(at * 32)});
    for (unsigned int d = 0; d < 8; ++d)
    {
        eu.SetMRF<uint32_t>(2, d, {kHeader[d]});
        eu.SetGRF<uint32_t>(p.m_HeaderCopy.RegisterNumber, d, {kHeader[d]});
    }
    eu.SetNextURBHandle(0x900);
    EXPECT_EQ(eu.Run(), gfxtest::EU_RUN_END_OF_KERNEL) << eu.Error();
    run.messages = eu.Messages();
    run.vertices = gfxtest::URBVertices(run.messages);
    run.firstElementRow = family == 7 && key.key.NonOrthogonalState.GetHas4DNDC() ? 2 : 1;

    // Every row of the vertex, as the reference assembles it.
    EXPECT_EQ(run.vertices.size(), 1u);
    if (!run.vertices.empty())
    {
        gfxtest::ExpectVertexRows(
            run.vertices[0],
            gfxtest::ExpectedVertex(key.key, record, inputs, run.firstElementRow, vertexCount,
                                    positionSpace == 1, p.m_OutputTopologyKind));
    }
    return run;
}

// The URB writes of the run, each with the header's handle.
void ExpectWrites(const std::vector<SEUMessage>& all, const std::vector<gfxtest::URBWrite>& writes)
{
    gfxtest::ExpectURBWrites(all, writes, kHeader[0]);
}

const RefRecord kClipped = Record({0.5f, -1.0f, 2.0f, 4.0f}, {0.25f, 0.5f, 0.25f});
} // namespace

TEST(ClipperAssembleVertex, ThreeElementsFillM4AndM5)
{
    // Element 0 in m4 dwords 0-3, element 1 (the position) in m4 dwords 4-7, element 2 in
    // m5 dwords 0-3: one completing write of 3 data registers at offset 0. The header row
    // holds vertex 0's header and x/w, y/w, z/w, 1/w.
    const AssemblyRun run = RunAssembly(AssemblyKey(10, 3), 4, 3, kClipped, 0);
    ExpectWrites(run.messages, {{3, 0, true}});
    ASSERT_EQ(run.vertices.size(), 1u);
    const Row& header = run.vertices[0].rows.at(0);
    EXPECT_FLOAT_EQ(gfxtest::Float(header[4]), 0.125f);
    EXPECT_FLOAT_EQ(gfxtest::Float(header[5]), -0.25f);
    EXPECT_FLOAT_EQ(gfxtest::Float(header[6]), 0.5f);
    EXPECT_FLOAT_EQ(gfxtest::Float(header[7]), 0.25f);
    EXPECT_EQ(gfxtest::Float(run.vertices[0].rows.at(1)[4]), 0.5f) << "the record's position";
}

TEST(ClipperAssembleVertex, WeightsOfAnInputVertexReproduceIt)
{
    // Weights (1, 0, 0): the interpolated elements are vertex 0's.
    const RefRecord r = Record({1.0f, 2.0f, 3.0f, 1.0f}, {1.0f, 0.0f, 0.0f});
    const AssemblyRun run = RunAssembly(AssemblyKey(10, 4), 4, 3, r, 0);
    const std::vector<std::vector<Row>> inputs = AssemblyInputs(3, 3);
    ASSERT_EQ(run.vertices.size(), 1u);
    for (unsigned int c = 0; c < 4; ++c)
    {
        EXPECT_EQ(run.vertices[0].rows.at(1)[c], inputs[0][1][c]) << "element 0, " << c;
        EXPECT_EQ(run.vertices[0].rows.at(2)[4 + c], inputs[0][2][4 + c]) << "element 3, " << c;
    }
}

TEST(ClipperAssembleVertex, WritesOfManyElements)
{
    struct Case
    {
        const char* name;
        unsigned int family;
        unsigned int count;
        bool has4DNDC;
        bool shortWrites;
        std::vector<gfxtest::URBWrite> writes;
    };
    // The rows gathered are written once more than the limit are pending: 12 with 16 message
    // registers (a write of 13), 8 under work-around byte 36 bit 1, where the write of 9 goes
    // out as 8 rows and then the ninth at its own offset. The completing write takes what
    // is left, a half-filled register counted; under the work-around one of 9 rows is split
    // the same way, its second message completing.
    const Case cases[] = {
        {"34 elements", 4, 34, false, false, {{13, 0, false}, {5, 13, true}}},
        {"34 elements, short writes",
         4,
         34,
         false,
         true,
         {{8, 0, false}, {1, 8, false}, {8, 9, false}, {1, 17, false}, {0, 18, true}}},
        {"34 elements, second header row", 7, 34, true, false, {{13, 0, false}, {6, 13, true}}},
        {"34 elements, second header row, short writes",
         7,
         34,
         true,
         true,
         {{8, 0, false}, {1, 8, false}, {8, 9, false}, {1, 17, false}, {1, 18, true}}},
        {"24 elements: the completing write carries the header alone",
         4,
         24,
         false,
         false,
         {{13, 0, false}, {0, 13, true}}},
        {"16 elements, short writes: 9 rows split, then the header alone",
         4,
         16,
         false,
         true,
         {{8, 0, false}, {1, 8, false}, {0, 9, true}}},
        {"14 elements, second header row, short writes",
         7,
         14,
         true,
         true,
         {{8, 0, false}, {1, 8, false}, {0, 9, true}}},
        {"15 elements, short writes: a completing write of 9 rows split",
         4,
         15,
         false,
         true,
         {{8, 0, false}, {1, 8, true}}},
        {"13 elements, short writes: 8 rows in one completing write",
         4,
         13,
         false,
         true,
         {{8, 0, true}}},
        {"5 elements", 7, 5, false, false, {{4, 0, true}}},
        {"no elements", 4, 0, false, false, {{1, 0, true}}},
        {"no elements, second header row", 7, 0, true, false, {{2, 0, true}}},
    };
    ASSERT_EQ(gfxtest::KernelCapsOf(4).GetWord(KERNELCAPS_MRF_COUNT), 16u);
    ASSERT_EQ(gfxtest::KernelCapsOf(7).GetWord(KERNELCAPS_MRF_COUNT), 16u);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<std::pair<unsigned int, unsigned char>> was;
        if (c.shortWrites)
        {
            was.push_back({36, 0x02});
        }
        // Screen-space records on family 7 without the second row: one header row.
        const unsigned int space = c.family == 7 && !c.has4DNDC ? 1 : 0;
        KeyBuilder key = AssemblyKey(10, c.count);
        key.Has4DNDC(c.has4DNDC).PositionSpace(space);
        const AssemblyRun run = RunAssembly(key, c.family, 3, kClipped, space, was);
        ExpectWrites(run.messages, c.writes);
    }
}

TEST(ClipperAssembleVertex, LinesWeighTwoVerticesAndTakeTheSecondAsProvoking)
{
    // A line strip (output-topology kind 1): two weights, flat elements from vertex 1; a
    // screen-space record is copied into the header row.
    const RefRecord r = Record({100.0f, 200.0f, 0.5f, 0.25f}, {0.25f, 0.75f});
    const AssemblyRun run = RunAssembly(AssemblyKey(4, 8), 4, 2, r, 1);
    ExpectWrites(run.messages, {{5, 0, true}});
    // Three-vertex weights for a polygon take vertex 0 as provoking.
    RunAssembly(AssemblyKey(19, 8), 4, 3, kClipped, 0);
}

TEST(ClipperAssembleVertex, ReadsOfTheReciprocalUnderTheHeaderReadWorkAround)
{
    // Work-around byte 14 bit 7: the reciprocal's result is read once more (into null).
    const AssemblyRun plain = RunAssembly(AssemblyKey(10, 3), 4, 3, kClipped, 0);
    const AssemblyRun read = RunAssembly(AssemblyKey(10, 3), 4, 3, kClipped, 0, {{14, 0x80}});
    ASSERT_EQ(read.lines.size(), plain.lines.size() + 1);
    unsigned int extra = 0;
    for (const std::string& line : read.lines)
    {
        extra += line.rfind("mov (1) null", 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ(extra, 1u);
    // No reciprocal for a screen-space record.
    const AssemblyRun screen = RunAssembly(AssemblyKey(10, 3), 4, 3, kClipped, 1, {{14, 0x80}});
    for (const std::string& line : screen.lines)
    {
        EXPECT_EQ(line.find("send (1)"), std::string::npos) << line;
    }
}

namespace
{
struct RoutineRun
{
    ProgramFixture f;
    CEUInterpreter eu;
    explicit RoutineRun(unsigned int family) : eu(family) {}

    // Finishes and runs what the test emitted, with the header in HeaderCopy and m2.
    void Run(gfxtest::EURunResult expected = gfxtest::EU_RUN_END_OF_KERNEL)
    {
        CTestClipperProgram& p = *f.program;
        ASSERT_EQ(gfxtest::FinishKernel(p), 1u);
        const std::vector<uint8_t> kernel = gfxtest::KernelBytes(*p.GetProgram());
        ASSERT_TRUE(eu.Load(kernel.data(), kernel.size())) << eu.Error();
        for (unsigned int d = 0; d < 8; ++d)
        {
            eu.SetGRF<uint32_t>(p.m_HeaderCopy.RegisterNumber, d, {kHeader[d]});
            eu.SetMRF<uint32_t>(2, d, {kHeader[d]});
        }
        for (unsigned int r = 0; r < 6; ++r)
        {
            for (unsigned int d = 0; d < 8; ++d)
            {
                eu.SetGRF<uint32_t>(p.m_InputVertex[0].RegisterNumber + r, d, {0x100 * r + d});
            }
        }
        ASSERT_EQ(eu.Run(), expected) << eu.Error();
    }
};
} // namespace

TEST(ClipperWriteURBData, ChunksOfRowsAtTheirOffsets)
{
    // 5 rows, at most 2 a message: 2, 2 and 1 rows at offsets 0, 2 and 4, each message
    // carrying its own rows; only the last completes and allocates, when asked to.
    for (bool allocateLast : {false, true})
    {
        RoutineRun run(7);
        CTestClipperProgram& p = run.f.Make(AssemblyKey(10, 10), 7);
        ASSERT_EQ(p.Prepare(), 1u);
        ASSERT_EQ(p.WriteURBData(p.m_HeaderCopy, 5, 2, allocateLast, p.m_InputVertex[0]), 1u);
        run.Run();
        ExpectWrites(run.eu.Messages(), {{2, 0, false}, {2, 2, false}, {1, 4, allocateLast}});
        for (const SEUMessage& m : run.eu.Messages())
        {
            for (unsigned int r = 0; r < m.Rows(); ++r)
            {
                for (unsigned int d = 0; d < 8; ++d)
                {
                    EXPECT_EQ(m.Dword(r + 1, d), 0x100 * (m.UrbOffset + r) + d)
                        << "row " << m.UrbOffset + r;
                }
            }
        }
    }
    // No rows emit nothing; no maximum sends one message.
    ProgramFixture f;
    CTestClipperProgram& p = f.Make(AssemblyKey(10, 10), 7);
    ASSERT_EQ(p.Prepare(), 1u);
    EXPECT_EQ(p.WriteURBData(p.m_HeaderCopy, 0, 2, true, p.m_InputVertex[0]), 1u);
    EXPECT_EQ(f.Count(), 0u);
    RoutineRun whole(4);
    CTestClipperProgram& q = whole.f.Make(AssemblyKey(10, 10), 4);
    ASSERT_EQ(q.Prepare(), 1u);
    ASSERT_EQ(q.WriteURBData(q.m_HeaderCopy, 5, 0, true, q.m_InputVertex[0]), 1u);
    whole.Run();
    ExpectWrites(whole.eu.Messages(), {{5, 0, true}});
}

TEST(ClipperWASendDummyPrimitive, FillsBothRowsItSends)
{
    // One completing write of 2 rows at offset 0 with header dword 2 = 7: the header row zero
    // but for the NaN in dword 7, the second row zero whatever m4 held before.
    for (unsigned int family : {4u, 7u})
    {
        SCOPED_TRACE(family);
        RoutineRun run(family);
        CTestClipperProgram& p = run.f.Make(AssemblyKey(10, 4), family);
        ASSERT_EQ(p.Prepare(), 1u);
        ASSERT_EQ(p.WASendDummyPrimitive(), 1u);
        for (unsigned int r : {3u, 4u})
        {
            for (unsigned int d = 0; d < 8; ++d)
            {
                run.eu.SetMRF<uint32_t>(r, d, {0xDEAD0000u + 8 * r + d});
            }
        }
        run.Run();
        ExpectWrites(run.eu.Messages(), {{2, 0, true}});
        ASSERT_EQ(run.eu.Messages().size(), 1u);
        const SEUMessage& m = run.eu.Messages()[0];
        EXPECT_EQ(m.Dword(0, 2), 7u);
        for (unsigned int d = 0; d < 8; ++d)
        {
            EXPECT_EQ(m.Dword(1, d), d == 7 ? 0x7FC00001u : 0u) << "row 1, dword " << d;
            EXPECT_EQ(m.Dword(2, d), 0u) << "row 2, dword " << d;
        }
    }
}

TEST(ClipperSyncAndAllocate, FreshHandleOrTheReply)
{
    // A non-negative FF_SYNC reply is replaced by a newly allocated handle; a negative one
    // has its top bit cleared and is the handle.
    struct Case
    {
        uint32_t reply;
        bool allocates;
        uint32_t handle;
    };
    for (const Case& c : {Case{5, true, 0x777}, Case{0, true, 0x777}, Case{0x80000009, false, 9},
                          Case{0xFFFFFFFF, false, 0x7FFFFFFF}})
    {
        SCOPED_TRACE(::testing::Message() << std::hex << c.reply);
        RoutineRun run(7);
        CTestClipperProgram& p = run.f.Make(AssemblyKey(10, 2), 7);
        ASSERT_EQ(p.Prepare(), 1u);
        SKernelProgramRegister header = p.m_HeaderCopy;
        header.SubRegisterNumber = 5;
        SKernelProgramRegister message = gfxtest::Mrf(0);
        ASSERT_EQ(p.SyncAndAllocate(header, message), 1u);
        EXPECT_EQ(header, p.m_HeaderCopy) << "element 0 of the header";
        EXPECT_EQ(message, gfxtest::Mrf(2));
        run.eu.SetFFSyncReply(c.reply);
        run.eu.SetNextURBHandle(0x777);
        run.Run();
        const std::vector<SEUMessage>& m = run.eu.Messages();
        ASSERT_EQ(m.size(), c.allocates ? 2u : 1u);
        EXPECT_EQ(m[0].Kind, gfxtest::EU_MESSAGE_FF_SYNC);
        EXPECT_EQ(m[0].MessageLength, 1u);
        EXPECT_EQ(m[0].ResponseLength, 1u);
        EXPECT_EQ(m[0].Dword(0, 0), kHeader[0]);
        if (c.allocates)
        {
            EXPECT_EQ(m[1].Kind, gfxtest::EU_MESSAGE_URB_WRITE);
            EXPECT_TRUE(m[1].Allocate);
            EXPECT_FALSE(m[1].Complete);
            EXPECT_EQ(m[1].Rows(), 0u);
        }
        EXPECT_EQ(run.eu.GRF<uint32_t>(p.m_HeaderCopy.RegisterNumber, 0), c.handle);
        EXPECT_EQ(run.eu.GRF<uint32_t>(p.m_HeaderCopy.RegisterNumber, 1), kHeader[1]);
    }
}

TEST(ClipperSetOutputTopology, CodeTimesFourAndTheBackFaces)
{
    // Fans for triangles (6), line strips (3), point lists (1); unfilled triangles whose
    // facing value is above 0 take the back-facing codes 19 and 17.
    struct Case
    {
        unsigned int topology;
        unsigned int fill;
        float facing;
        uint32_t word;
    };
    const Case cases[] = {
        {10, 0, 0.5f, 24}, {10, 1, -0.5f, 12}, {10, 1, 0.5f, 76},
        {10, 1, 0.0f, 12}, {19, 2, -1.0f, 4},  {19, 2, 2.0f, 68},
        {10, 3, 0.5f, 24}, {4, 1, 0.5f, 12},   {0, 2, 0.5f, 4},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message()
                     << c.topology << " fill " << c.fill << " facing " << c.facing);
        RoutineRun run(7);
        KeyBuilder key = AssemblyKey(c.topology, 2);
        key.FrontFill(c.fill);
        CTestClipperProgram& p = run.f.Make(key, 7);
        ASSERT_EQ(p.Prepare(), 1u);
        ASSERT_EQ(p.SetOutputTopology(), 1u);
        const bool triangles = p.m_GeometryClass == 2;
        if (triangles)
        {
            run.eu.SetGRF<float>(p.m_Scratch1.RegisterNumber, 2, {c.facing});
        }
        run.Run();
        EXPECT_EQ(run.eu.GRF<uint32_t>(p.m_ListPointers.RegisterNumber, 5), c.word);
    }
}
