// Tests of the geometry emit and cut: the URB stream a whole family-4 kernel of two strips
// gives on the evaluator in its compile-time form and in its run-time form (Control-register
// bookkeeping, forced by a second function), the emit's cases one by one, the cut, the run-time
// end of thread and its flags, and the family-7 emit and cut with the buffering and the epilog
// as markers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "GHAL3D/gen4/decomposer/stages/CGen4GeometryShaderDecomposer.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRInstructionList.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CPALUInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4GSALUInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4GSDataContainerInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4GSURBInstruction.h"
#include "GHAL3D/gen4/state/keys/SGen4GeometryShaderKernelProgramCacheKey.h"
#include "support/AllocFailure.h"
#include "support/FakeGhalInterface.h"
#include "support/lir/GeometryStageProbe.h"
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
typedef lirtest::TGeometryStepProbe<CGen4_5GeometryShaderDecomposer> Step4;
typedef lirtest::CLIREvaluator::SGeometryURBWrite SWrite;

// The flags the dispatcher's look-ahead sets, for the tests of one emit or cut alone.
struct SOpen : GS
{
    static bool GS::*Deferred() { return &SOpen::m_DeferredCompletion; }
    static bool GS::*Pending() { return &SOpen::m_PendingCheck; }
    static unsigned int GS::*StripCount() { return &SOpen::m_StripVertexCount; }
    static RETVAL EndOfThread(GS* d, CGen4LIRInstructionList* list)
    {
        return (d->*(&SOpen::RunTimeEndOfThread))(list);
    }
};

// The family-4 step probe that also logs the position index each vertex header is built for.
class CHeaderLog : public Step4
{
public:
    using Step4::Step4;
    static RETVAL Create(const void* globalData, const CGeometryShader* shader,
                         const SGen4GeometryShaderKernelProgramCacheKey* key,
                         const CGen4GeometryShaderSymbolTable* table, lirtest::SProbeScript& script,
                         GS*& out)
    {
        return CompleteGeometryCreate(new CHeaderLog(globalData, PLATFORM{10, 4, 4}, 4, shader,
                                                     nullptr, key, table, false, false, script),
                                      4, out);
    }
    RETVAL CreateVertexHeader(CGen4LIRInstructionList* list, unsigned int position) override
    {
        positions.push_back(position);
        return Step4::CreateVertexHeader(list, position);
    }
    std::vector<unsigned int> positions;

protected:
    ~CHeaderLog() override = default;
};

constexpr uint32_t kFirstHandle = 0x100;

uint32_t Bits(float f)
{
    uint32_t u = 0;
    std::memcpy(&u, &f, 4);
    return u;
}

// A family-4 decomposer (application shader, rasterization on unless stated) over the shader,
// with stream output and the streamed-vertex-buffer slots as markers.
struct SGeometry
{
    gfxtest::FakeGhalInterface ghal;
    ir::SBuiltGeometryShader shader;
    lirtest::SGeometrySymbolTable table;
    SGen4GeometryShaderKernelProgramCacheKey key{};
    lirtest::SProbeScript probe;
    GS* d = nullptr;
    lirtest::BuiltGraph b;
    lirtest::CLIREvaluator e{4};

    SGeometry(const ir::Program& program, const ir::SGeometryDecls& decls, bool raster = true,
              const CStreamOutput* so = nullptr)
        : shader(program, decls)
    {
        key.GeometryShaderHandle = 5;
        key.NonOrthogonalState.SetRasterizationEnable(raster);
        EXPECT_EQ(Step4::Create(ghal.GlobalData(), PLATFORM{10, 4, 4}, 4, shader.shader, so, &key,
                                table.table, false, false, probe, d),
                  1u);
        // The thread payload: the URB handle in dword 0, something in dword 2 that the
        // primitive info replaces.
        e.SetRegister(gsreg::kPayloadR0, {kFirstHandle, 0, 0x77, 0, 0, 0, 0, 0});
        e.SetFirstURBHandle(1);
    }
    ~SGeometry() { GS::Delete(d); }

    // Runs what the list holds on the evaluator.
    bool Run()
    {
        b.Build();
        EXPECT_EQ(b.result, 1u);
        const bool ran = b.result == 1u && e.Run(*b.graph);
        EXPECT_TRUE(ran) << e.Error() << "\n" << lirtest::DumpList(*b.list.get());
        return ran;
    }
    const std::vector<SWrite>& Writes() const { return e.GeometryURBWrites(); }
};

// One vertex as the URB holds it once its entry is complete and used.
struct SEntry
{
    uint32_t handle;
    uint32_t primitiveInfo;
    std::vector<std::array<uint32_t, 4>> data;
    bool operator==(const SEntry& o) const
    {
        return handle == o.handle && primitiveInfo == o.primitiveInfo && data == o.data;
    }
};

// The entries the writes leave in the URB: each write goes into the entry its header's
// handle names, at its row offset; a complete write closes the entry (kept when used); an
// allocation names the next entry.
std::vector<SEntry> Entries(const std::vector<SWrite>& writes)
{
    std::vector<SEntry> entries;
    std::vector<std::array<uint32_t, 4>> open;
    uint32_t info = 0;
    for (const SWrite& w : writes)
    {
        if (w.urbOffset == 0)
        {
            info = w.header[2];
        }
        const size_t at = 2 * size_t(w.urbOffset);
        if (open.size() < at + w.data.size())
        {
            open.resize(at + w.data.size());
        }
        for (size_t i = 0; i < w.data.size(); ++i)
        {
            open[at + i] = w.data[i];
        }
        if (w.complete)
        {
            if (w.used)
            {
                entries.push_back({w.header[0], info, open});
            }
            open.clear();
        }
    }
    return entries;
}

std::string Flags(const SWrite& w)
{
    std::string s;
    s += w.complete ? "C" : "-";
    s += w.used ? "U" : "-";
    s += w.allocate ? "A" : "-";
    s += w.endOfThread ? "E" : "-";
    return s;
}

// The two strips of a line strip: vertices 1, 2 | 3, 4; o0 the position, o1 the colour.
ir::Program TwoStrips()
{
    return {ir::Mov(ir::DOut(0), ir::ImmF4(2, 4, 6, 2)),
            ir::Mov(ir::DOut(1), ir::ImmF4(1, 0, 0, 0)),
            ir::Bare(SHADER_OPCODE_EMIT),
            ir::Mov(ir::DOut(1), ir::ImmF4(2, 0, 0, 0)),
            ir::Bare(SHADER_OPCODE_EMIT),
            ir::Bare(SHADER_OPCODE_CUT),
            ir::Mov(ir::DOut(1), ir::ImmF4(3, 0, 0, 0)),
            ir::Bare(SHADER_OPCODE_EMIT),
            ir::Mov(ir::DOut(1), ir::ImmF4(4, 0, 0, 0)),
            ir::Bare(SHADER_OPCODE_EMIT)};
}

ir::SGeometryDecls StripDecls(bool secondFunction)
{
    ir::SGeometryDecls decls;
    decls.Topology(4).MaxVertices(4).Output(0, SHADER_USAGE_POSITION).Output(1);
    if (secondFunction)
    {
        decls.Function({ir::Label(1), ir::Ret()});
    }
    return decls;
}

// Primitive-info words of a line strip (type 3).
constexpr uint32_t kStripStart = 2 | (3 << 2);
constexpr uint32_t kStripEnd = 1 | (3 << 2);
constexpr uint32_t kStripMiddle = 3 << 2;

std::array<uint32_t, 4> F4(float x, float y, float z, float w)
{
    return {Bits(x), Bits(y), Bits(z), Bits(w)};
}
} // namespace

// The whole kernel, prolog to epilog, on the evaluator: both forms give the four vertices
// of the two strips with the primitive info, handles and values a hand count gives.
TEST(CGen4GeometryShaderDecomposerEmit, TwoStripsGiveTheSameURBStreamInBothForms)
{
    struct SExpected
    {
        unsigned int length;
        const char* flags;
        uint32_t info;
        uint32_t handle;
    };
    struct SCase
    {
        const char* name;
        bool secondFunction;
        std::vector<SExpected> writes;
    };
    const SCase cases[] = {
        // Compile time: the look-ahead tells every emit how its strip goes on; the last vertex
        // ends the thread.
        {"compile-time form",
         false,
         {{3, "CUA-", kStripStart, kFirstHandle},
          {3, "CUA-", kStripEnd, 1},
          {3, "CUA-", kStripStart, 2},
          {3, "CU-E", kStripEnd, 3}}},
        // Run time: the last vertex is written like the others, as the end of its strip, and
        // Control.x then starts a new strip; the header-only write at the maximum count
        // (Control.y) releases, unused, the entry the last vertex allocated and ends the
        // thread; the epilog after it never runs.
        {"run-time form",
         true,
         {{3, "CUA-", kStripStart, kFirstHandle},
          {3, "CUA-", kStripEnd, 1},
          {3, "CUA-", kStripStart, 2},
          {3, "CUA-", kStripEnd, 3},
          {1, "C--E", kStripStart | 1, 4}}},
    };
    const std::array<uint32_t, 4> header = F4(1, 2, 3, 0.5f); // position / w, then 1 / w
    const std::array<uint32_t, 4> position = F4(2, 4, 6, 2);
    std::vector<std::vector<SEntry>> streams;
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        SGeometry g(TwoStrips(), StripDecls(c.secondFunction));
        ASSERT_NE(g.d, nullptr);
        EXPECT_EQ(g.d->HasFlowControl(), c.secondFunction);
        ASSERT_EQ(g.d->DecomposeFunction(g.shader.main, g.b.list.get()), 1u)
            << lirtest::DumpList(*g.b.list.get());
        ASSERT_TRUE(g.Run());
        const auto& w = g.Writes();
        ASSERT_EQ(w.size(), c.writes.size());
        for (size_t i = 0; i < w.size(); ++i)
        {
            SCOPED_TRACE(i);
            EXPECT_EQ(w[i].urbOffset, 0u);
            EXPECT_EQ(w[i].length, c.writes[i].length);
            EXPECT_EQ(Flags(w[i]), c.writes[i].flags);
            EXPECT_EQ(w[i].header[2], c.writes[i].info);
            EXPECT_EQ(w[i].header[0], c.writes[i].handle);
            // Each allocation installs the test counter's next handle.
            EXPECT_EQ(w[i].handle, w[i].allocate ? uint32_t(i + 1) : 0u);
            if (c.writes[i].length == 3)
            {
                ASSERT_EQ(w[i].data.size(), 4u);
                EXPECT_EQ(w[i].data[1], header);
                EXPECT_EQ(w[i].data[2], position);
                EXPECT_EQ(w[i].data[3], F4(float(i + 1), 0, 0, 0));
            }
            else
            {
                EXPECT_TRUE(w[i].data.empty());
            }
        }
        streams.push_back(Entries(w));
        ASSERT_EQ(streams.back().size(), 4u);
    }
    EXPECT_TRUE(streams[0] == streams[1]);
}

// A line strip of at most two vertices whose shader emits four and then an emit-then-cut,
// without flow control: the second vertex is the last of the thread and ends it, and the
// emits past the maximum lay down nothing, so the kernel has one end of thread.
TEST(CGen4GeometryShaderDecomposerEmit, EmitsPastTheMaximumEndTheThreadOnce)
{
    ir::Program program;
    for (unsigned int v = 1; v <= 5; ++v)
    {
        program.push_back(ir::Mov(ir::DOut(0), ir::ImmF4(2, 4, 6, 2)));
        program.push_back(ir::Mov(ir::DOut(1), ir::ImmF4(float(v), 0, 0, 0)));
        program.push_back(ir::Bare(v == 5 ? SHADER_OPCODE_EMITCUT : SHADER_OPCODE_EMIT));
    }
    ir::SGeometryDecls decls;
    decls.Topology(4).MaxVertices(2).Output(0, SHADER_USAGE_POSITION).Output(1);
    SGeometry g(program, decls);
    ASSERT_NE(g.d, nullptr);
    ASSERT_FALSE(g.d->HasFlowControl());
    ASSERT_EQ(g.d->DecomposeFunction(g.shader.main, g.b.list.get()), 1u);
    EXPECT_EQ(g.d->GetEmittedVertexCount(), 2u);
    unsigned int ends = 0;
    for (unsigned int i = 0; i < g.b.list.size(); ++i)
    {
        const CGen4LIRInstruction* in = g.b.list[i];
        if (in->GetLIRInstructionType() == GEN4_LIR_INSTRUCTION_TYPE_GS_URB &&
            static_cast<const CGen4GSURBInstruction*>(in)->GetEndOfThread())
        {
            ++ends;
        }
    }
    EXPECT_EQ(ends, 1u);
    ASSERT_TRUE(g.Run());
    const auto& w = g.Writes();
    ASSERT_EQ(w.size(), 2u);
    EXPECT_EQ(Flags(w[0]), "CUA-");
    EXPECT_EQ(w[0].header[2], kStripStart);
    EXPECT_EQ(Flags(w[1]), "CU-E");
    EXPECT_EQ(w[1].header[2], kStripEnd);
    for (unsigned int v = 0; v < 2; ++v)
    {
        ASSERT_EQ(w[v].data.size(), 4u);
        EXPECT_EQ(w[v].data[3], F4(float(v + 1), 0, 0, 0));
    }
}

// Every allocation of a whole decomposition of either form fails in its turn: 8, no leak.
TEST(CGen4GeometryShaderDecomposerEmit, AWholeDecompositionFailsCleanlyAtEveryAllocation)
{
    for (bool secondFunction : {false, true})
    {
        SCOPED_TRACE(secondFunction);
        gfxtest::ForEachAllocationFailure(
            [&](gfxtest::AllocFailurePoint& p)
            {
                SGeometry g(TwoStrips(), StripDecls(secondFunction));
                ASSERT_NE(g.d, nullptr);
                p.Arm();
                const RETVAL result = g.d->DecomposeFunction(g.shader.main, g.b.list.get());
                if (p.Disarm())
                {
                    EXPECT_EQ(result, 8u);
                }
                else
                {
                    EXPECT_EQ(result, 1u);
                }
            });
    }
}

// The run-time end of thread gives the flags of before back, whether its writes succeed or
// an allocation inside it fails.
TEST(CGen4GeometryShaderDecomposerEmit, TheRunTimeEndOfThreadRestoresTheURBFlags)
{
    gfxtest::ForEachAllocationFailure(
        [&](gfxtest::AllocFailurePoint& p)
        {
            SGeometry g({}, StripDecls(true));
            ASSERT_NE(g.d, nullptr);
            const unsigned int before = g.d->GetUrbWriteFlags();
            ASSERT_EQ(before, GS::kUrbComplete | GS::kUrbUsed | GS::kUrbAllocate);
            p.Arm();
            const RETVAL result = g.d->DecomposeEmitInstruction(
                false, false, ir::Bare(SHADER_OPCODE_EMIT).Get(), g.b.list.get());
            const bool failed = p.Disarm();
            EXPECT_EQ(result, failed ? 8u : 1u);
            // The emit of a flow-controlled vertex asks for complete and allocate; the block
            // after it sets complete and end of thread and must not leave them.
            EXPECT_EQ(g.d->GetUrbWriteFlags(), before);
        });
}

// The emit's cases without flow control on a family-4 kernel, the flags and primitive info
// each leaves, and what each writes.
TEST(CGen4GeometryShaderDecomposerEmit, EachEmitCaseWalksThePrimitiveInfo)
{
    struct SCase
    {
        const char* name;
        bool cutFollows;
        bool emitFollows;
        bool deferred;
        const char* flags; // of the write
        uint32_t info;     // in the header
        uint32_t after;    // the compile-time word after the emit
        unsigned int flagsAfter;
    };
    const unsigned int cua = GS::kUrbComplete | GS::kUrbUsed | GS::kUrbAllocate;
    const SCase cases[] = {
        {"emit follows", false, true, false, "CUA-", kStripStart, kStripMiddle, cua},
        // A strip's first vertex that a cut follows is its start and its end.
        {"cut follows", true, false, false, "CUA-", kStripStart | 1, kStripStart, cua},
        {"last vertex", false, false, false, "CU-E", kStripStart | 1, kStripStart | 1,
         GS::kUrbComplete | GS::kUrbUsed | GS::kUrbEndOfThread},
        {"deferred completion", false, true, true, "-U--", kStripStart, kStripStart, GS::kUrbUsed},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        SGeometry g({}, StripDecls(false));
        ASSERT_NE(g.d, nullptr);
        if (c.deferred)
        {
            // What the look-ahead sets where flow control lies between this emit and the next.
            g.d->*SOpen::Deferred() = true;
        }
        g.e.SetRegister(gsreg::Output(0), {Bits(2), Bits(4), Bits(6), Bits(2), 0, 0, 0, 0});
        g.e.SetRegister(gsreg::Output(1), {7, 8, 9, 10, 0, 0, 0, 0});
        ASSERT_EQ(g.d->DecomposeEmitInstruction(c.cutFollows, c.emitFollows,
                                                ir::Bare(SHADER_OPCODE_EMIT).Get(), g.b.list.get()),
                  1u);
        EXPECT_EQ(g.d->GetPrimitiveInfo(), c.after);
        EXPECT_EQ(g.d->GetUrbWriteFlags(), c.flagsAfter);
        EXPECT_EQ(g.d->GetEmittedVertexCount(), 1u);
        EXPECT_EQ(g.d->GetStripVertexCount(), 1u);
        EXPECT_EQ(g.d->GetThreadEnded(), !c.cutFollows && !c.emitFollows);
        g.e.SetRegister(gsreg::kURBMessageHeader, {kFirstHandle, 0, 0, 0, 0, 0, 0, 0});
        ASSERT_TRUE(g.Run());
        ASSERT_EQ(g.Writes().size(), 1u);
        const SWrite& w = g.Writes()[0];
        EXPECT_EQ(Flags(w), c.flags);
        EXPECT_EQ(w.header[2], c.info);
        ASSERT_EQ(w.data.size(), 4u);
        EXPECT_EQ(w.data[1], F4(1, 2, 3, 0.5f));
        EXPECT_EQ(w.data[3], (std::array<uint32_t, 4>{7, 8, 9, 10}));
    }
}

// The position is the first output whose four channels are the position: its 1/w is taken
// and the vertex header is built for it; without one there is no reciprocal and the header is
// built for output 0.
TEST(CGen4GeometryShaderDecomposerEmit, ThePositionOutputFeedsTheHeader)
{
    struct SCase
    {
        const char* name;
        ir::SGeometryDecls decls;
        unsigned int position;
        unsigned int reciprocals;
    };
    const SCase cases[] = {
        {"position at 2",
         ir::SGeometryDecls()
             .Topology(4)
             .Output(0)
             .Output(1, SHADER_USAGE_POSITION, SHADER_MASK(0x3))
             .Output(2, SHADER_USAGE_POSITION),
         2, 1},
        {"no position", ir::SGeometryDecls().Topology(4).Output(0).Output(1), 0, 0},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        gfxtest::FakeGhalInterface ghal;
        ir::SBuiltGeometryShader shader({}, c.decls);
        lirtest::SGeometrySymbolTable table;
        SGen4GeometryShaderKernelProgramCacheKey key{};
        key.GeometryShaderHandle = 5;
        key.NonOrthogonalState.SetRasterizationEnable(true);
        lirtest::SProbeScript probe;
        GS* d = nullptr;
        ASSERT_EQ(CHeaderLog::Create(ghal.GlobalData(), shader.shader, &key, table.table, probe, d),
                  1u);
        lirtest::LIRList list;
        bool found = false;
        EXPECT_EQ(d->PositionOutput(found), c.position);
        EXPECT_EQ(found, c.reciprocals != 0);
        EXPECT_EQ(d->DecomposeEmitInstruction(false, true, ir::Bare(SHADER_OPCODE_EMIT).Get(),
                                              list.get()),
                  1u);
        EXPECT_EQ(static_cast<CHeaderLog*>(d)->positions, std::vector<unsigned int>{c.position});
        unsigned int n = 0;
        for (unsigned int i = 0; i < list.size(); ++i)
        {
            if (list[i]->GetLIRInstructionType() == GEN4_LIR_INSTRUCTION_TYPE_CP_ALU &&
                static_cast<const CGen4CPALUInstruction*>(list[i])->GetOpcode() ==
                    GEN4_CPIL_OPCODE_FRCP)
            {
                // After the position's staging copy and the join of the 1/w pair.
                EXPECT_EQ(i, 2u);
                EXPECT_EQ(list[0]->GetRegSource(0, 0), gsreg::Output(c.position));
                ++n;
            }
        }
        EXPECT_EQ(n, c.reciprocals);
        GS::Delete(d);
    }
}

// With flow control every emit tests Control.y against the maximum count to end the thread;
// strips of two or three vertices test it once more, for PrimEnd; points never need it.
TEST(CGen4GeometryShaderDecomposerEmit, PointsNeedNoRunTimePrimEnd)
{
    for (uint32_t topology : {0u, 4u, 12u})
    {
        SCOPED_TRACE(topology);
        SGeometry g({}, ir::SGeometryDecls().Topology(topology).Output(0).Function(
                            {ir::Label(1), ir::Ret()}));
        ASSERT_EQ(g.d->DecomposeEmitInstruction(false, true, ir::Bare(SHADER_OPCODE_EMIT).Get(),
                                                g.b.list.get()),
                  1u);
        unsigned int tests = 0;
        for (unsigned int i = 0; i < g.b.list.size(); ++i)
        {
            const CGen4LIRInstruction* in = g.b.list[i];
            if (in->GetLIRInstructionType() == GEN4_LIR_INSTRUCTION_TYPE_CP_COMPARISON &&
                in->GetRegSourceSwizzle(0).m_value == 0x55)
            {
                EXPECT_EQ(in->GetImmSourceValue(0), 6u); // the maximum count
                ++tests;
            }
        }
        EXPECT_EQ(tests, topology == 0 ? 1u : 2u);
    }
}

// The run-time end of thread on the evaluator: nothing before the maximum count; at it, a
// vertex still waiting completes as used (when rasterizing) and the thread ends; with none
// waiting the entry is released unused.
TEST(CGen4GeometryShaderDecomposerEmit, TheRunTimeEndOfThreadOnTheEvaluator)
{
    struct SCase
    {
        bool raster;
        uint32_t emitted;
        uint32_t waiting;  // Control.w
        const char* flags; // "" for no write
    };
    const SCase cases[] = {
        {true, 3, 0, ""},      {true, 4, 0, "CU-E"},  {true, 5, 1, "C--E"},
        {false, 4, 0, "C--E"}, {false, 4, 1, "C--E"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.raster) + " " + std::to_string(c.emitted) + " " +
                     std::to_string(c.waiting));
        SGeometry g({}, StripDecls(true), c.raster);
        ASSERT_EQ(SOpen::EndOfThread(g.d, g.b.list.get()), 1u);
        g.e.SetRegister(gsreg::kControl, {kStripMiddle, c.emitted, 2, c.waiting, 0, 0, 0, 0});
        g.e.SetRegister(gsreg::kURBMessageHeader, {kFirstHandle, 0, 0, 0, 0, 0, 0, 0});
        ASSERT_TRUE(g.Run());
        if (*c.flags == 0)
        {
            EXPECT_TRUE(g.Writes().empty());
            continue;
        }
        ASSERT_EQ(g.Writes().size(), 1u);
        EXPECT_EQ(Flags(g.Writes()[0]), c.flags);
        EXPECT_EQ(g.Writes()[0].length, 1u);
        EXPECT_EQ(g.Writes()[0].header[2], kStripEnd);
    }
}

// The cut completes a vertex still waiting at run time, and only then: PrimEnd on it, then
// PrimStart for the next strip; with stream output it restarts the strip count.
TEST(CGen4GeometryShaderDecomposerEmit, TheCutCompletesAWaitingVertex)
{
    for (uint32_t waiting : {0u, 1u})
    {
        SCOPED_TRACE(waiting);
        SGeometry g({}, StripDecls(true));
        ASSERT_NE(g.d, nullptr);
        g.d->*SOpen::Pending() = true;
        ASSERT_EQ(g.d->DecomposeCutInstruction(ir::Bare(SHADER_OPCODE_CUT).Get(), g.b.list.get()),
                  1u);
        // Control: a middle vertex written without completion (w 0) or none waiting (w 1).
        g.e.SetRegister(gsreg::kControl, {kStripMiddle, 2, 2, waiting, 0, 0, 0, 0});
        g.e.SetRegister(gsreg::kURBMessageHeader, {kFirstHandle, 0, 0, 0, 0, 0, 0, 0});
        ASSERT_TRUE(g.Run());
        if (waiting == 1)
        {
            EXPECT_TRUE(g.Writes().empty());
            EXPECT_EQ(g.e.Lane(gsreg::kControl, 0), kStripMiddle);
            continue;
        }
        ASSERT_EQ(g.Writes().size(), 1u);
        EXPECT_EQ(Flags(g.Writes()[0]), "CUA-");
        EXPECT_EQ(g.Writes()[0].length, 1u);
        EXPECT_EQ(g.Writes()[0].header[2], kStripEnd);
        EXPECT_EQ(g.e.Lane(gsreg::kControl, 0), kStripStart);
        EXPECT_EQ(g.e.Lane(gsreg::kControl, 3), 1u);
        EXPECT_EQ(g.e.Lane(gsreg::kURBMessageHeader, 0), 1u); // the new entry
    }
    // Nothing to do without the pending check and without stream output.
    SGeometry g({}, StripDecls(false));
    EXPECT_EQ(g.d->DecomposeCutInstruction(ir::Bare(SHADER_OPCODE_CUT).Get(), g.b.list.get()), 1u);
    EXPECT_EQ(g.b.list.size(), 0u);
}

// With stream output (its slots markers here) the emit stages each streamed register once,
// shifts the buffered vertices of the primitive and calls StreamOutput; points keep one.
TEST(CGen4GeometryShaderDecomposerEmit, StreamOutputBuffersEachRegisterOnce)
{
    struct SCase
    {
        uint32_t topology;
        unsigned int copies; // register copies per streamed register
    };
    for (const SCase& c : {SCase{0, 1}, SCase{4, 2}, SCase{10, 3}})
    {
        SCOPED_TRACE(c.topology);
        ir::SBuiltStreamOutput so({{0, 1, 0xF}, {1, 1, 0x3}, {0, 2, 0xF}});
        SGeometry g({}, ir::SGeometryDecls().Topology(c.topology).Output(1).Output(2), false,
                    so.streamOutput);
        ASSERT_NE(g.d, nullptr);
        ASSERT_EQ(g.d->DecomposeEmitInstruction(false, true, ir::Bare(SHADER_OPCODE_EMIT).Get(),
                                                g.b.list.get()),
                  1u);
        EXPECT_EQ(g.probe.log, (lirtest::CProbeLog{"StreamOutput"}));
        // Two staging copies, then the shift of each register, then the marker; rasterization
        // off: no URB write.
        const lirtest::LIRList& list = g.b.list;
        ASSERT_EQ(list.size(), 2 + 2 * c.copies + 1) << list.Dump();
        for (unsigned int i = 0; i < list.size(); ++i)
        {
            EXPECT_NE(list[i]->GetLIRInstructionType(), GEN4_LIR_INSTRUCTION_TYPE_GS_URB);
        }
        // The newest buffered vertex of the last register is its staged value.
        const unsigned int v = c.copies;
        const CGen4LIRInstruction* newest = list[list.size() - 2];
        EXPECT_EQ(newest->GetRegDestination(0, 0), gsreg::BufferedVertices(v - 1, 2));
        EXPECT_EQ(newest->GetRegSource(0, 0), gsreg::S(2, 0));
        if (v > 1)
        {
            EXPECT_EQ(list[2]->GetRegDestination(0, 0), gsreg::BufferedVertices(0, 1));
            EXPECT_EQ(list[2]->GetRegSource(0, 0), gsreg::BufferedVertices(1, 1));
        }
    }
}

// ----- family 7 -----

namespace
{
struct SFamily7
{
    gfxtest::FakeGhalInterface ghal;
    ir::SBuiltGeometryShader shader;
    lirtest::SGeometrySymbolTable table;
    SGen4GeometryShaderKernelProgramCacheKey key{};
    lirtest::SProbeScript probe;
    GS* d = nullptr;
    CGen5_75GeometryShaderDecomposer* f7 = nullptr;
    lirtest::BuiltGraph b;

    explicit SFamily7(const ir::SGeometryDecls& decls) : shader({}, decls)
    {
        key.GeometryShaderHandle = 5;
        key.NonOrthogonalState.SetRasterizationEnable(true);
        EXPECT_EQ(lirtest::CGeometryFamily7StepProbe::Create(ghal.GlobalData(), PLATFORM{10, 7, 7},
                                                             4, shader.shader, nullptr, &key,
                                                             table.table, false, false, probe, d),
                  1u);
        f7 = static_cast<CGen5_75GeometryShaderDecomposer*>(d);
    }
    ~SFamily7() { GS::Delete(d); }
    RETVAL Emit()
    {
        return d->DecomposeEmitInstruction(false, false, ir::Bare(SHADER_OPCODE_EMIT).Get(),
                                           b.list.get());
    }
    RETVAL Cut()
    {
        return d->DecomposeCutInstruction(ir::Bare(SHADER_OPCODE_CUT).Get(), b.list.get());
    }
};
} // namespace

// Without flow control: the vertex is buffered, primitives and cuts are counted at compile
// time, and the emit that reaches the maximum count lays down the epilog once.
TEST(CGen4GeometryShaderDecomposerEmit, Family7CountsAtCompileTimeAndEndsAtTheMaximum)
{
    SFamily7 s(ir::SGeometryDecls().Topology(4).MaxVertices(3).Output(0, SHADER_USAGE_POSITION));
    ASSERT_NE(s.d, nullptr);
    ASSERT_FALSE(s.d->HasFlowControl());
    EXPECT_EQ(s.Cut(), 1u); // before any emit: no bit
    EXPECT_EQ(s.Emit(), 1u);
    EXPECT_EQ(s.Cut(), 1u);
    // The dispatcher's strip count after a cut.
    s.d->*SOpen::StripCount() = 0;
    EXPECT_EQ(s.Emit(), 1u);
    EXPECT_FALSE(s.d->GetEpilogEmitted());
    EXPECT_EQ(s.Emit(), 1u);
    EXPECT_TRUE(s.d->GetEpilogEmitted());
    EXPECT_EQ(s.probe.log, (lirtest::CProbeLog{"StoreOutputVertices(1)", "StoreOutputVertices(2)",
                                               "StoreOutputVertices(3)", "Epilog"}));
    EXPECT_EQ(s.f7->GetStaticPrimitiveCount(), 1u);
    EXPECT_TRUE(s.f7->StaticCutSet().IsSet(0));
    EXPECT_FALSE(s.f7->StaticCutSet().IsSet(1));
    EXPECT_FALSE(s.f7->StaticCutSet().IsSet(2));

    // A maximum of 0: no emit reaches it.
    SFamily7 none(ir::SGeometryDecls().Topology(4).MaxVertices(0));
    EXPECT_EQ(none.Emit(), 1u);
    EXPECT_FALSE(none.d->GetEpilogEmitted());
    EXPECT_EQ(none.probe.log, (lirtest::CProbeLog{"StoreOutputVertices(1)"}));
}

// With flow control the counts live in Control: the run-time cut sets bit Control.y - 1 of the
// cut set, and none when nothing was emitted yet.
TEST(CGen4GeometryShaderDecomposerEmit, Family7RunTimeCutSetsTheBitOfTheLastVertex)
{
    for (uint32_t emitted : {0u, 1u, 11u})
    {
        SCOPED_TRACE(emitted);
        SFamily7 s(
            ir::SGeometryDecls().Topology(4).MaxVertices(20).Function({ir::Label(1), ir::Ret()}));
        ASSERT_NE(s.d, nullptr);
        ASSERT_TRUE(s.d->HasFlowControl());
        ASSERT_EQ(s.Cut(), 1u);
        s.b.Build();
        ASSERT_EQ(s.b.result, 1u);
        lirtest::CLIREvaluator e(4);
        e.SetRegister(gsreg::kControl, {0, emitted, 5, 1, 0, 0, 0, 0});
        e.SetRegister(gsreg::kBitPos, {0x08040201u, 0x80402010u, 0, 0, 0, 0, 0, 0});
        e.SetRegister(gsreg::BitSet(0), {0x1, 0, 0, 0, 0, 0, 0, 0});
        ASSERT_TRUE(e.Run(*s.b.graph)) << e.Error();
        EXPECT_EQ(e.Lane(gsreg::kControl, 2), 0u); // the strip count restarts
        // Bit 0 was set before; bit v = emitted - 1 lies in byte v / 8, lane v / 32.
        std::array<uint32_t, 4> expected = {0x1, 0, 0, 0};
        if (emitted != 0)
        {
            const unsigned int v = emitted - 1;
            expected[v / 32] |= 1u << (v % 32);
        }
        const auto lanes = e.Lanes(gsreg::BitSet(0));
        EXPECT_EQ((std::array<uint32_t, 4>{lanes[0], lanes[1], lanes[2], lanes[3]}), expected);
    }
}

// With flow control the emit counts vertices and primitives in Control and the primitive
// counter, and lays down the epilog inside the run-time test of the maximum.
TEST(CGen4GeometryShaderDecomposerEmit, Family7RunTimeEmitEndsInsideItsTest)
{
    SFamily7 s(
        ir::SGeometryDecls().Topology(10).MaxVertices(6).Function({ir::Label(1), ir::Ret()}));
    ASSERT_NE(s.d, nullptr);
    ASSERT_EQ(s.Emit(), 1u);
    EXPECT_FALSE(s.d->GetEpilogEmitted());
    EXPECT_EQ(s.probe.log, (lirtest::CProbeLog{"StoreOutputVertices(1)", "Epilog"}));
    // It ends: IF y >= 6 { D = y - 1, the cut bit, the epilog } ENDIF.
    const lirtest::LIRList& list = s.b.list;
    ASSERT_GE(list.size(), 12u);
    const unsigned int n = list.size();
    EXPECT_EQ(list[n - 1]->GetLIRInstructionType(), GEN4_LIR_INSTRUCTION_TYPE_COMMON_FLOW_CONTROL)
        << list.Dump();
    EXPECT_EQ(list[n - 2]->GetLIRInstructionType(), lirtest::kTestKind);
    EXPECT_EQ(list[n - 4]->GetLIRInstructionType(), GEN4_LIR_INSTRUCTION_TYPE_CP_ALU);
    EXPECT_EQ(static_cast<const CGen4CPALUInstruction*>(list[n - 4])->GetOpcode(),
              GEN4_CPIL_OPCODE_ADD_I);
    EXPECT_EQ(list[n - 4]->GetImmSourceValue(0), 0xFFFFFFFFu);
    EXPECT_EQ(list[n - 5]->GetLIRInstructionType(), GEN4_LIR_INSTRUCTION_TYPE_COMMON_FLOW_CONTROL);
    const CGen4LIRInstruction* setBit = list[n - 3];
    ASSERT_EQ(setBit->GetLIRInstructionType(), GEN4_LIR_INSTRUCTION_TYPE_GS_DATA_CONTAINER);
    EXPECT_EQ(static_cast<const CGen4GSDataContainerInstruction*>(setBit)->GetOpcode(),
              GEN4_GSIL_SETBITSET);
    EXPECT_EQ(setBit->GetRegSource(0, 0), gsreg::D(0, 0));
    EXPECT_EQ(setBit->GetRegSource(2, 0), gsreg::kBitPos);
    EXPECT_EQ(setBit->GetRegDestination(0, 7), gsreg::BitSet(7));
}

// An emit under an if: the vertex before it is written without completion and completed by
// whichever write comes next at run time, so that either way the URB holds the vertices the
// thread emitted, in order, as one strip.
TEST(CGen4GeometryShaderDecomposerEmit, AnEmitUnderAnIfCompletesTheWaitingVertexAtRunTime)
{
    const ir::Program program = {ir::Mov(ir::DOut(1), ir::ImmF4(1, 0, 0, 0)),
                                 ir::Bare(SHADER_OPCODE_EMIT),
                                 ir::If(SHADER_CONDITIONAL_NONZERO, ir::In(0).X()),
                                 ir::Mov(ir::DOut(1), ir::ImmF4(2, 0, 0, 0)),
                                 ir::Bare(SHADER_OPCODE_EMIT),
                                 ir::EndIf(),
                                 ir::Mov(ir::DOut(1), ir::ImmF4(3, 0, 0, 0)),
                                 ir::Bare(SHADER_OPCODE_EMIT)};
    for (uint32_t taken : {1u, 0u})
    {
        SCOPED_TRACE(taken);
        SGeometry g(program, ir::SGeometryDecls().Topology(4).MaxVertices(3).Output(0).Output(1));
        ASSERT_NE(g.d, nullptr);
        ASSERT_EQ(g.d->DecomposeFunction(g.shader.main, g.b.list.get()), 1u);
        EXPECT_TRUE(g.d->HasFlowControl());
        g.e.SetRegister(gsreg::Input(0), {taken, taken, taken, taken, 0, 0, 0, 0});
        ASSERT_TRUE(g.Run());
        std::string trace;
        for (const SWrite& w : g.Writes())
        {
            trace += Flags(w) + " " + std::to_string(w.length) + " " + std::to_string(w.header[2]) +
                     " h" + std::to_string(w.header[0]) + "\n";
        }
        SCOPED_TRACE(trace);
        const std::vector<SEntry> entries = Entries(g.Writes());
        std::vector<uint32_t> values;
        std::vector<uint32_t> infos;
        for (const SEntry& e : entries)
        {
            ASSERT_EQ(e.data.size(), 4u);
            values.push_back(e.data[3][0]);
            infos.push_back(e.primitiveInfo);
        }
        if (taken != 0)
        {
            EXPECT_EQ(values, (std::vector<uint32_t>{Bits(1), Bits(2), Bits(3)}));
            EXPECT_EQ(infos, (std::vector<uint32_t>{kStripStart, kStripMiddle, kStripEnd}));
        }
        else
        {
            EXPECT_EQ(values, (std::vector<uint32_t>{Bits(1), Bits(3)}));
            EXPECT_EQ(infos, (std::vector<uint32_t>{kStripStart, kStripEnd}));
        }
        // The thread ends once, with the last write.
        ASSERT_FALSE(g.Writes().empty());
        EXPECT_TRUE(g.Writes().back().endOfThread);
        unsigned int ends = 0;
        for (const SWrite& w : g.Writes())
        {
            ends += w.endOfThread ? 1 : 0;
        }
        EXPECT_EQ(ends, 1u);
    }
}
