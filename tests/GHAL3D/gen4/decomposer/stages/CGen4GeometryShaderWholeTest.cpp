// Whole geometry kernels, prolog to epilog, on the evaluator: a family-4 stream-output shader on
// points, lines and triangles (the URB writes and the streamed-vertex-buffer writes with their
// indices and room test), and family-7 shaders (stream output with a cut, an emit under flow
// control) in every buffer storage mode that applies, rasterization on and off, with the
// FF_SYNC header's counts; and each whole decomposition under failing allocations.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "GHAL3D/gen4/decomposer/stages/CGen4GeometryShaderDecomposer.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRInstructionList.h"
#include "GHAL3D/gen4/state/keys/SGen4GeometryShaderKernelProgramCacheKey.h"
#include "support/AllocFailure.h"
#include "support/FakeGhalInterface.h"
#include "support/lir/LIRDump.h"
#include "support/lir/LIREvaluator.h"
#include "support/lir/LIRGraphBuilder.h"
#include "support/lir/StageSymbolTables.h"
#include "support/shader/ShaderIRBuilder.h"

using namespace GHAL3D;
namespace ir = gfxtest::ir;
namespace gsreg = lirtest::gsreg;

namespace
{
typedef CGen4GeometryShaderDecomposer GS;
typedef lirtest::CLIREvaluator::SGeometryURBWrite SWrite;
typedef lirtest::CLIREvaluator::SSvbEntry SSvb;

constexpr uint32_t kFirstHandle = 0x100;

uint32_t Bits(float f)
{
    uint32_t u = 0;
    std::memcpy(&u, &f, 4);
    return u;
}

std::array<uint32_t, 4> F4(float x, float y, float z, float w)
{
    return {Bits(x), Bits(y), Bits(z), Bits(w)};
}

// The real decomposer of a family, made as Create makes it.
template <class Family> class TWhole : public Family
{
public:
    TWhole(const void* globalData, PLATFORM platform, const CGeometryShader* shader,
           const CStreamOutput* so, const SGen4GeometryShaderKernelProgramCacheKey* key,
           const CGen4GeometryShaderSymbolTable* table)
        : Family(globalData, platform, 4, shader, so, key, table, false, false)
    {
    }
    static RETVAL Make(const void* globalData, PLATFORM platform, const CGeometryShader* shader,
                       const CStreamOutput* so, const SGen4GeometryShaderKernelProgramCacheKey* key,
                       const CGen4GeometryShaderSymbolTable* table, GS*& out)
    {
        return Family::CompleteGeometryCreate(
            new TWhole(globalData, platform, shader, so, key, table), 4, out);
    }

protected:
    ~TWhole() override = default;
};

lirtest::SGeometryShape Shape(bool scratch)
{
    lirtest::SGeometryShape shape;
    shape.bufferedVertices = 40;
    shape.bufferedHeaders = 40;
    shape.scratchBuffering = scratch;
    return shape;
}

// A whole decomposition of the shader on a family, and its run on the evaluator.
struct SWholeShader
{
    gfxtest::FakeGhalInterface ghal;
    ir::SBuiltStreamOutput so;
    ir::SBuiltGeometryShader shader;
    lirtest::SGeometrySymbolTable table;
    SGen4GeometryShaderKernelProgramCacheKey key{};
    GS* d = nullptr;
    lirtest::BuiltGraph b;
    lirtest::CLIREvaluator e{4};

    SWholeShader(unsigned int family, const ir::Program& program, const ir::SGeometryDecls& decls,
                 const std::vector<ir::SBuiltStreamOutput::SEntry>& entries, bool raster,
                 bool scratch)
        : so(entries), shader(program, decls), table(Shape(scratch))
    {
        key.GeometryShaderHandle = 5;
        key.NonOrthogonalState.SetRasterizationEnable(raster);
        const CStreamOutput* output = entries.empty() ? nullptr : so.streamOutput;
        const PLATFORM platform{10, family, family};
        const RETVAL made =
            family == 7 ? TWhole<CGen5_75GeometryShaderDecomposer>::Make(
                              ghal.GlobalData(), platform, shader.shader, output, &key,
                              table.table, d)
                        : TWhole<CGen4_5GeometryShaderDecomposer>::Make(
                              ghal.GlobalData(), platform, shader.shader, output, &key,
                              table.table, d);
        EXPECT_EQ(made, 1u);
        e.SetRegister(gsreg::kPayloadR0, {kFirstHandle, 0, 0x77, 0, 0, 0, 0, 0});
        e.SetFirstURBHandle(1);
    }
    ~SWholeShader() { GS::Delete(d); }

    RETVAL Decompose() { return d->DecomposeFunction(shader.main, b.list.get()); }
    bool Run()
    {
        b.Build();
        EXPECT_EQ(b.result, 1u);
        const bool ran = b.result == 1u && e.Run(*b.graph);
        EXPECT_TRUE(ran) << e.Error() << "\n" << lirtest::DumpList(*b.list.get());
        return ran;
    }
    std::string Dump() const { return lirtest::DumpList(*b.list.get()); }
};

std::string Flags(const SWrite& w)
{
    std::string s;
    s += w.complete ? "C" : "-";
    s += w.used ? "U" : "-";
    s += w.allocate ? "A" : "-";
    s += w.endOfThread ? "E" : "-";
    return s;
}

// One URB write as a test writes it down by hand: its offset, length, flags, primitive-info
// word and payload rows (empty for a header-only write).
struct SURB
{
    unsigned int offset;
    unsigned int length;
    std::string flags;
    uint32_t info;
    std::vector<std::array<uint32_t, 4>> data;
};

std::string Text(const std::vector<SWrite>& w)
{
    std::string s;
    for (const SWrite& x : w)
    {
        s += std::to_string(x.urbOffset) + "/" + std::to_string(x.length) + " " + Flags(x) +
             " info " + std::to_string(x.header[2]) + " rows " + std::to_string(x.data.size()) +
             "\n";
    }
    return s;
}

// The writes equal the hand-written list, row for row (the header row, whose dwords the
// message header carries, is left out of the comparison).
void ExpectWrites(const std::vector<SWrite>& w, const std::vector<SURB>& expected)
{
    ASSERT_EQ(w.size(), expected.size()) << Text(w);
    for (size_t i = 0; i < w.size(); ++i)
    {
        SCOPED_TRACE("URB write " + std::to_string(i));
        EXPECT_EQ(w[i].urbOffset, expected[i].offset);
        EXPECT_EQ(w[i].length, expected[i].length);
        EXPECT_EQ(Flags(w[i]), expected[i].flags);
        EXPECT_EQ(w[i].header[2], expected[i].info);
        if (expected[i].data.empty())
        {
            EXPECT_TRUE(w[i].data.empty());
            continue;
        }
        ASSERT_EQ(w[i].data.size(), expected[i].data.size() + 1);
        for (size_t r = 0; r < expected[i].data.size(); ++r)
        {
            EXPECT_EQ(w[i].data[r + 1], expected[i].data[r]) << "row " << r + 1;
        }
    }
}

// Vertex i's position (w = 2, so the header's position / w is half of it) and colour.
std::array<uint32_t, 4> Position(unsigned int i) { return F4(float(i + 1), 4, 6, 2); }
std::array<uint32_t, 4> Header(unsigned int i) { return F4(float(i + 1) / 2, 2, 3, 0.5f); }
std::array<uint32_t, 4> Colour(unsigned int i)
{
    return F4(float(10 + i), float(20 + i), float(30 + i), float(40 + i));
}

// Emits vertex i: o0 its position, o1 its colour.
void AppendVertex(ir::Program& p, unsigned int i)
{
    const auto pos = Position(i);
    const auto col = Colour(i);
    float f[8];
    std::memcpy(f, pos.data(), 16);
    std::memcpy(f + 4, col.data(), 16);
    p.push_back(ir::Mov(ir::DOut(0), ir::ImmF4(f[0], f[1], f[2], f[3])));
    p.push_back(ir::Mov(ir::DOut(1), ir::ImmF4(f[4], f[5], f[6], f[7])));
    p.push_back(ir::Bare(SHADER_OPCODE_EMIT));
}

// The streamed-vertex-buffer entries: buffer 0 takes o0 whole, buffer 1 o1 whole.
const std::vector<ir::SBuiltStreamOutput::SEntry> kEntries = {{0, 0, 0xF}, {1, 1, 0xF}};

SSvb Svb(unsigned int surface, unsigned int vertex, uint32_t index)
{
    return {surface, index, surface == 0 ? Position(vertex) : Colour(vertex)};
}
} // namespace

// ----- family 4: stream output on points, lines and triangles -----

namespace
{
struct SStreamCase
{
    const char* name;
    unsigned int topology;
    unsigned int vertices;
    uint32_t index0, index1, max0, max1;
    // Emitted vertex and the two indices of each streamed-vertex-buffer write, in order.
    std::vector<std::array<uint32_t, 3>> svb;
    uint32_t surface0, surface1;
    // Primitive-info words of the URB writes, in order.
    std::vector<uint32_t> info;
};

constexpr uint32_t Info(unsigned int type, bool start, bool end)
{
    return (type << 2) | (start ? 2u : 0u) | (end ? 1u : 0u);
}

const SStreamCase kStreamCases[] = {
    // Points: one write a point; index + 1 against the maximum, 4 + 1 > 4 stops the third.
    // The primitive-info walk is that of a strip: Initialize gives the first point PrimStart
    // and PrimEnd, each emit that another follows clears PrimStart.
    {"points", 0, 3, 2, 0, 4, 9, {{0, 2, 0}, {1, 3, 1}}, 4, 2,
     {Info(1, true, true), Info(1, false, true), Info(1, false, true)}},
    // A line strip of four vertices: three lines, each written in order.
    {"lines", 4, 4, 0, 10, 9, 20,
     {{0, 0, 10}, {1, 1, 11}, {1, 2, 12}, {2, 3, 13}, {2, 4, 14}, {3, 5, 15}}, 6, 16,
     {Info(3, true, false), Info(3, false, false), Info(3, false, false), Info(3, false, true)}},
    // A triangle strip of five vertices: the second triangle written 1, 3, 2 and taken at
    // exactly its maximum (5 + 3 = 8), the third overflows buffer 1 and neither buffer takes it.
    {"triangles", 12, 5, 0, 2, 20, 8,
     {{0, 0, 2}, {1, 1, 3}, {2, 2, 4}, {1, 3, 5}, {3, 4, 6}, {2, 5, 7}}, 6, 8,
     {Info(5, true, false), Info(5, false, false), Info(5, false, false), Info(5, false, false),
      Info(5, false, true)}},
};

ir::Program StreamProgram(unsigned int vertices)
{
    ir::Program p;
    for (unsigned int i = 0; i < vertices; ++i)
    {
        AppendVertex(p, i);
    }
    return p;
}

ir::SGeometryDecls StreamDecls(const SStreamCase& c)
{
    ir::SGeometryDecls decls;
    decls.Topology(c.topology).MaxVertices(c.vertices).Output(0, SHADER_USAGE_POSITION).Output(1);
    return decls;
}
} // namespace

TEST(CGen4GeometryShaderWhole, StreamOutputOnPointsLinesAndTriangles)
{
    for (const SStreamCase& c : kStreamCases)
    {
        SCOPED_TRACE(c.name);
        SWholeShader s(4, StreamProgram(c.vertices), StreamDecls(c), kEntries, true, false);
        ASSERT_NE(s.d, nullptr);
        ASSERT_EQ(s.Decompose(), 1u) << s.Dump();
        s.e.SetRegister(gsreg::kMaxSVBI, {c.max0, c.max1, 0, 0, 0, 0, 0, 0});
        // Family 4 takes the indices from the thread payload and writes them back to the
        // index surfaces.
        s.e.SetRegister(gsreg::kPayloadR1, {c.index0, c.index1, 0, 0, 0, 0, 0, 0});
        ASSERT_TRUE(s.Run());

        std::vector<SURB> urb;
        for (unsigned int i = 0; i < c.vertices; ++i)
        {
            const bool last = i + 1 == c.vertices;
            urb.push_back({0, 3, last ? "CU-E" : "CUA-", c.info[i],
                           {Header(i), Position(i), Colour(i)}});
        }
        ExpectWrites(s.e.GeometryURBWrites(), urb);
        const auto& w = s.e.GeometryURBWrites();
        for (size_t i = 0; i < w.size(); ++i)
        {
            EXPECT_EQ(w[i].header[0], i == 0 ? kFirstHandle : uint32_t(i)) << i;
        }

        const auto& svb = s.e.SvbWrites();
        std::string got;
        for (const auto& x : svb)
        {
            for (const auto& en : x.entries)
            {
                got += std::to_string(en.surface) + ":" + std::to_string(en.index) + " ";
            }
            got += "\n";
        }
        ASSERT_EQ(svb.size(), c.svb.size()) << got << s.Dump();
        for (size_t i = 0; i < svb.size(); ++i)
        {
            SCOPED_TRACE("SO write " + std::to_string(i));
            // Family 4 with the indices in the payload: message control 4.
            EXPECT_EQ(svb[i].control, 4u);
            const std::vector<SSvb> expected = {Svb(0, c.svb[i][0], c.svb[i][1]),
                                                Svb(1, c.svb[i][0], c.svb[i][2])};
            EXPECT_EQ(svb[i].entries, expected);
        }
        // The epilog writes the indices back past the last primitive taken.
        EXPECT_EQ(s.e.StreamBufferIndexSurface(0), c.surface0);
        EXPECT_EQ(s.e.StreamBufferIndexSurface(1), c.surface1);
    }
}

TEST(CGen4GeometryShaderWhole, StreamOutputDecompositionFailsCleanlyAtEveryAllocation)
{
    for (const SStreamCase& c : kStreamCases)
    {
        SCOPED_TRACE(c.name);
        gfxtest::ForEachAllocationFailure(
            [&](gfxtest::AllocFailurePoint& p)
            {
                SWholeShader s(4, StreamProgram(c.vertices), StreamDecls(c), kEntries, true,
                               false);
                ASSERT_NE(s.d, nullptr);
                p.Arm();
                const RETVAL result = s.Decompose();
                EXPECT_EQ(result, p.Disarm() ? 8u : 1u);
            });
    }
}

// ----- family 7: every buffer storage mode -----

namespace
{
// A storage mode of the family-7 vertex buffer: registers or scratch, addressed at compile time
// or, with a second function forcing the run-time form, at run time.
struct SMode
{
    const char* name;
    bool scratch;
    bool runTime;
};
const SMode kModes[] = {{"static registers", false, false},
                        {"indirect registers", false, true},
                        {"static scratch", true, false},
                        {"run-time scratch", true, true}};

struct SRun7
{
    std::vector<SWrite> urb;
    std::vector<lirtest::CLIREvaluator::SSvbWrite> svb;
    std::vector<lirtest::CLIREvaluator::SFFSync> sync;
    uint32_t surface0 = 0, surface1 = 0;
};

// The family-7 kernel of the program, decomposed whole and run with the FF_SYNC response
// handle 0x80000040 and indices 0 and 10, the payload's maxima 9 and 19, and lane x of
// input 0 the value given.
void Run7(const ir::Program& program, ir::SGeometryDecls decls, bool streamOutput, bool scratch,
          bool runTime, bool raster, uint32_t input, SRun7& run)
{
    if (runTime)
    {
        decls.Function({ir::Label(1), ir::Ret()});
    }
    SWholeShader s(7, program, decls,
                   streamOutput ? kEntries : std::vector<ir::SBuiltStreamOutput::SEntry>{},
                   raster, scratch);
    ASSERT_NE(s.d, nullptr);
    ASSERT_EQ(s.Decompose(), 1u) << s.Dump();
    s.e.SetFFSyncResponse(0x80000040u, {0, 10, 0, 0});
    s.e.SetRegister(gsreg::kPayloadR1 + 1, {9, 19, 0, 0, 0, 0, 0, 0});
    s.e.SetRegister(gsreg::Input(0), {input, input, input, input, 0, 0, 0, 0});
    ASSERT_TRUE(s.Run());
    run.urb = s.e.GeometryURBWrites();
    run.svb = s.e.SvbWrites();
    run.sync = s.e.FFSyncs();
    run.surface0 = s.e.StreamBufferIndexSurface(0);
    run.surface1 = s.e.StreamBufferIndexSurface(1);
}

// Two strips of a line strip with stream output: v0 v1 | cut | v2 v3.
ir::Program CutProgram()
{
    ir::Program p;
    AppendVertex(p, 0);
    AppendVertex(p, 1);
    p.push_back(ir::Bare(SHADER_OPCODE_CUT));
    AppendVertex(p, 2);
    AppendVertex(p, 3);
    return p;
}

ir::SGeometryDecls LineDecls(unsigned int maxVertices)
{
    ir::SGeometryDecls decls;
    decls.Topology(4).MaxVertices(maxVertices).Output(0, SHADER_USAGE_POSITION).Output(1);
    return decls;
}

// The entries the writes leave in the URB, in order: each used complete write closes the entry
// it names, with its primitive info and payload rows.
struct SEntry
{
    uint32_t info;
    std::vector<std::array<uint32_t, 4>> data;
    bool operator==(const SEntry& o) const { return info == o.info && data == o.data; }
};
std::vector<SEntry> Entries(const std::vector<SWrite>& writes)
{
    std::vector<SEntry> entries;
    for (const SWrite& w : writes)
    {
        if (w.complete && w.used)
        {
            // The primitive info proper (bits 0 to 6); the thread-ending write also carries the
            // count of written primitives above it.
            entries.push_back({w.header[2] & 0x7Fu, w.data});
        }
    }
    return entries;
}

// A family-7 vertex i as the URB takes it: the header (position / w and 1 / w, then the 4D
// position twice), then the declared outputs.
SURB Vertex7(unsigned int i, const char* flags, uint32_t info)
{
    return {0, 4, flags, info, {Header(i), Position(i), Position(i), Position(i), Colour(i)}};
}
SURB Close7(uint32_t info) { return {0, 1, "C--E", info, {}}; }

std::string SvbText(const std::vector<lirtest::CLIREvaluator::SSvbWrite>& svb)
{
    std::string t;
    for (const auto& x : svb)
    {
        t += "svb " + std::to_string(x.control) + ":";
        for (const auto& en : x.entries)
        {
            t += " " + std::to_string(en.surface) + "@" + std::to_string(en.index);
        }
        t += "\n";
    }
    return t;
}
} // namespace

// The stream-output shader with a cut decomposed in each storage mode, rasterization on and off:
// the vertices reach the URB and the streamed-vertex buffers as a hand count gives, the same in
// every mode, and FF_SYNC asks for the two lines and their four vertices.
TEST(CGen4GeometryShaderWhole, Family7StreamOutputWithACutInEveryMode)
{
    const uint32_t start = Info(3, true, false);
    const uint32_t end = Info(3, false, true);
    // The write that ends the thread carries the count of primitives written, 2, in bits 16 up.
    const uint32_t written = 2u << 16;
    // Both lines fit (0 + 2 <= 9, 10 + 2 <= 19, and so on); the cut keeps v1 v2 from being one.
    const std::vector<std::vector<SSvb>> svb = {{Svb(0, 0, 0), Svb(1, 0, 10)},
                                                {Svb(0, 1, 1), Svb(1, 1, 11)},
                                                {Svb(0, 2, 2), Svb(1, 2, 12)},
                                                {Svb(0, 3, 3), Svb(1, 3, 13)}};
    std::vector<SEntry> first;
    for (const SMode& m : kModes)
    {
        for (bool raster : {true, false})
        {
            SCOPED_TRACE(std::string(m.name) + (raster ? "" : ", rasterization off"));
            SRun7 run;
            Run7(CutProgram(), LineDecls(4), true, m.scratch, m.runTime, raster, 0, run);
            if (HasFatalFailure())
            {
                return;
            }
            std::vector<SURB> urb;
            if (!raster)
            {
                // Only the closing write, which ends the thread.
                urb = {Close7(written | Info(3, true, true))};
            }
            else if (!m.runTime)
            {
                // The static walk: the last vertex ends the thread.
                urb = {Vertex7(0, "CUA-", start), Vertex7(1, "CUA-", end),
                       Vertex7(2, "CUA-", start), Vertex7(3, "CU-E", written | end)};
            }
            else
            {
                // The run-time walk writes every vertex alike and always closes.
                urb = {Vertex7(0, "CUA-", start), Vertex7(1, "CUA-", end),
                       Vertex7(2, "CUA-", start), Vertex7(3, "CUA-", end),
                       Close7(written | start)};
            }
            ExpectWrites(run.urb, urb);
            if (raster)
            {
                if (first.empty())
                {
                    first = Entries(run.urb);
                    EXPECT_EQ(first.size(), 4u);
                }
                EXPECT_TRUE(Entries(run.urb) == first);
            }
            ASSERT_EQ(run.svb.size(), svb.size()) << SvbText(run.svb);
            for (size_t i = 0; i < svb.size(); ++i)
            {
                SCOPED_TRACE("SO write " + std::to_string(i));
                // Family 7's vertex writes carry flag 3 (4).
                EXPECT_EQ(run.svb[i].control, 4u);
                EXPECT_EQ(run.svb[i].entries, svb[i]);
            }
            // The indices written back past the last vertex taken.
            EXPECT_EQ(run.surface0, 4u);
            EXPECT_EQ(run.surface1, 14u);
            // One FF_SYNC: two lines in dword 1, their four vertices in dword 0's high half;
            // an entry is allocated only for a rasterizing thread.
            ASSERT_EQ(run.sync.size(), 1u);
            EXPECT_EQ(run.sync[0].header[1], 2u);
            EXPECT_EQ(run.sync[0].header[0] >> 16, 4u);
            EXPECT_EQ(run.sync[0].allocate, raster);
        }
    }
}

namespace
{
// A line strip whose middle vertex is emitted only when lane x of input 0 is not 0.
ir::Program FlowProgram()
{
    ir::Program p;
    AppendVertex(p, 0);
    p.push_back(ir::If(SHADER_CONDITIONAL_NONZERO, ir::In(0).X()));
    AppendVertex(p, 1);
    p.push_back(ir::EndIf());
    AppendVertex(p, 2);
    return p;
}
} // namespace

// The shader with its emit under flow control in the two modes that address the buffer at run
// time, rasterization on and off, the middle vertex taken or not: the URB writes of a hand
// count, the same in both modes, and FF_SYNC asks for the lines the run emitted.
TEST(CGen4GeometryShaderWhole, Family7EmitUnderFlowControlInEveryMode)
{
    const uint32_t start = Info(3, true, false);
    const uint32_t middle = Info(3, false, false);
    const uint32_t end = Info(3, false, true);
    for (uint32_t taken : {1u, 0u})
    {
        std::vector<SEntry> first;
        for (const SMode& m : kModes)
        {
            if (!m.runTime)
            {
                continue;
            }
            for (bool raster : {true, false})
            {
                SCOPED_TRACE(std::string(m.name) + (raster ? "" : ", rasterization off") +
                             (taken != 0 ? ", taken" : ", not taken"));
                SRun7 run;
                Run7(FlowProgram(), LineDecls(3), false, m.scratch, true, raster, taken, run);
                if (HasFatalFailure())
                {
                    return;
                }
                std::vector<SURB> urb;
                if (!raster)
                {
                    urb = {Close7(Info(3, true, true))};
                }
                else if (taken != 0)
                {
                    // The third emit reaches the maximum count: the emit marks its vertex as
                    // cut and runs the epilog, whose walk then starts a new strip after it.
                    urb = {Vertex7(0, "CUA-", start), Vertex7(1, "CUA-", middle),
                           Vertex7(2, "CUA-", end), Close7(start)};
                }
                else
                {
                    // The epilog after the main function: the counter ends the strip at the
                    // last vertex, and the closing write (unused) keeps PrimEnd.
                    urb = {Vertex7(0, "CUA-", start), Vertex7(2, "CUA-", end), Close7(end)};
                }
                ExpectWrites(run.urb, urb);
                if (raster)
                {
                    if (first.empty())
                    {
                        first = Entries(run.urb);
                    }
                    EXPECT_TRUE(Entries(run.urb) == first);
                }
                EXPECT_TRUE(run.svb.empty());
                // Two lines when the middle vertex is taken, one otherwise.
                ASSERT_EQ(run.sync.size(), 1u);
                EXPECT_EQ(run.sync[0].header[1], taken != 0 ? 2u : 1u);
                // Without stream output the synchronisation always allocates.
                EXPECT_TRUE(run.sync[0].allocate);
            }
        }
    }
}

// Every allocation of a whole family-7 decomposition fails in its turn: 8, nothing leaked.
TEST(CGen4GeometryShaderWhole, Family7DecompositionFailsCleanlyAtEveryAllocation)
{
    struct SCase
    {
        const char* name;
        bool flow;
        bool scratch;
        bool runTime;
    };
    const SCase cases[] = {{"cut, static registers", false, false, false},
                           {"cut, indirect registers", false, false, true},
                           {"cut, static scratch", false, true, false},
                           {"cut, run-time scratch", false, true, true},
                           {"flow control, registers", true, false, true},
                           {"flow control, scratch", true, true, true}};
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        gfxtest::ForEachAllocationFailure(
            [&](gfxtest::AllocFailurePoint& p)
            {
                ir::SGeometryDecls decls = LineDecls(c.flow ? 3 : 4);
                if (c.runTime && !c.flow)
                {
                    decls.Function({ir::Label(1), ir::Ret()});
                }
                SWholeShader s(7, c.flow ? FlowProgram() : CutProgram(), decls,
                               c.flow ? std::vector<ir::SBuiltStreamOutput::SEntry>{} : kEntries,
                               true, c.scratch);
                ASSERT_NE(s.d, nullptr);
                p.Arm();
                const RETVAL result = s.Decompose();
                EXPECT_EQ(result, p.Disarm() ? 8u : 1u);
            });
    }
}
