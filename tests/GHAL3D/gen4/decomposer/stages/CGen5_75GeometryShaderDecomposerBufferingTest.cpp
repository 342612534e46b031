// Tests of the family-7 geometry vertex buffer: in each of its four storage modes, with and
// without rasterization, every stored vertex reads back value for value (the header registers
// and the declared outputs, a gap in the declarations consuming nothing), the primitive window
// follows the vertices per primitive, the offsets are those of the record layout, slots past
// their tables are refused, and failing allocations leak nothing.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "GHAL3D/gen4/decomposer/stages/CGen4GeometryShaderDecomposer.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRInstructionList.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CPALUInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CommonDataMovementInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4GSDataContainerInstruction.h"
#include "GHAL3D/gen4/state/keys/SGen4GeometryShaderKernelProgramCacheKey.h"
#include "support/AllocFailure.h"
#include "support/FakeGhalInterface.h"
#include "support/lir/Family7GeometryStand.h"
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
typedef lirtest::CFamily7GeometryStand Stand;

// Indexed-output scratch registers below the buffered vertices: their base B.
constexpr unsigned int kScratchBase = 2;

// Forty slots in each table are far more than these tests fill: three vertices of three headers
// and three outputs take nine slots each. The refusal cases build their own smaller shapes
// instead.
lirtest::SGeometryShape Shape(bool scratch)
{
    lirtest::SGeometryShape shape;
    shape.bufferedVertices = 40;
    shape.bufferedHeaders = 40;
    shape.scratchBuffering = scratch;
    return shape;
}

// A family-7 stand over a shader with the outputs, the maximum vertex count and topology.
struct SBuffer
{
    // The interface, shader, table and key are declared ahead of the decomposer because the
    // constructor body hands them to Stand::Create. The destructor body deletes the decomposer
    // before any of these members is destroyed.
    gfxtest::FakeGhalInterface ghal;
    ir::SBuiltGeometryShader shader;
    lirtest::SGeometrySymbolTable table;
    SGen4GeometryShaderKernelProgramCacheKey key{};
    GS* d = nullptr;
    Stand* s = nullptr;
    lirtest::BuiltGraph b;
    lirtest::CLIREvaluator e{4};

    // The shader gets an empty program. The tests put values into the output registers themselves
    // and call the store and read steps directly, so the list holds just what a test asked for.
    SBuffer(const std::vector<unsigned int>& outputs, unsigned int maxVertices,
            unsigned int topology, bool scratch, bool flow, bool raster)
        : shader({}, Decls(outputs, maxVertices, topology)), table(Shape(scratch))
    {
        // Takes scratch registers 0 and 1 in every mode, so buffered vertices in scratch start at
        // 2. With a base of 0, an offset computed without the base would look correct.
        for (unsigned int i = 0; i < kScratchBase; ++i)
        {
            table->AllocateIndexedOutputScratchRegister();
        }
        key.NonOrthogonalState.SetRasterizationEnable(raster);
        s = Stand::Create(ghal.GlobalData(), shader.shader, nullptr, &key, table.table, d);
        // A fatal gtest assertion returns from its function and cannot be used in a constructor. A
        // failed Create is therefore only recorded here, and each test checks s again before using
        // it.
        EXPECT_NE(s, nullptr);
        if (s != nullptr)
        {
            // Forces static or run-time addressing by hand. No function is decomposed in this
            // fixture, so the shader itself does not decide the mode.
            s->SetFlowControl(flow);
        }
    }
    // Only d is deleted. s came out of the same Create call and must not be used or deleted after
    // this.
    ~SBuffer() { GS::Delete(d); }

    // Static, so the constructor can call it in its initializer list before any member exists, and
    // other tests can build declarations without a fixture. Registers are declared by number in
    // the order given, so {0, 2, 3} leaves register 1 undeclared.
    static ir::SGeometryDecls Decls(const std::vector<unsigned int>& outputs,
                                    unsigned int maxVertices, unsigned int topology)
    {
        ir::SGeometryDecls decls;
        decls.Topology(topology).MaxVertices(maxVertices);
        for (unsigned int r : outputs)
        {
            decls.Output(r);
        }
        return decls;
    }

    CGen4LIRInstructionList* List() { return b.list.get(); }
    // reg.channel = value, for the channels of the mask.
    void Move(unsigned int reg, unsigned int mask, uint32_t value)
    {
        // ASSERT in this helper and in the ones below returns from the helper only. The calling
        // test records the failure and carries on.
        CGen4CPALUInstruction* move = nullptr;
        ASSERT_EQ(CGen4CPALUInstruction::Create(PLATFORM{10, 7, 7}, GEN4_CPIL_OPCODE_MOV_I, 4, 1,
                                                false, move),
                  1u);
        move->SetRegDestination(0, 0, reg);
        move->SetRegDestinationWriteMask(0, SShaderWriteMask(mask));
        move->SetImmSourceValue(0, value);
        ASSERT_EQ(List()->AddInstruction(move), 1u);
    }
    void Copy(unsigned int destination, unsigned int source)
    {
        // No write mask is set, unlike in Move, because the captures are compared in all four
        // channels.
        CGen4CommonDataMovementInstruction* copy = nullptr;
        ASSERT_EQ(CGen4CommonDataMovementInstruction::Create(
                      PLATFORM{10, 7, 7}, GEN4_COMMONIL_OPCODE_COPYREG, 4, 1, copy),
                  1u);
        copy->SetRegDestination(0, 0, destination);
        copy->SetRegSource(0, 0, source);
        ASSERT_EQ(List()->AddInstruction(copy), 1u);
    }
    void Run()
    {
        // Builds the graph from the finished list and evaluates it, so every store, read and
        // capture must have been added before this call. The list stays available afterwards for
        // the opcode and immediate checks.
        b.Build();
        ASSERT_EQ(b.result, 1u);
        ASSERT_TRUE(e.Run(*b.graph)) << e.Error() << "\n" << lirtest::DumpList(*List());
    }
    // The immediates of the instructions of a data-movement opcode, in order.
    std::vector<uint32_t> Immediates(GEN4_COMMONIL_OPCODE opcode) const
    {
        std::vector<uint32_t> v;
        for (unsigned int i = 0; i < b.list.size(); ++i)
        {
            // The cast gives null for instructions of other classes, and these are skipped. The
            // immediates that remain keep list order, so a comparison checks the sequence as well
            // as the values.
            const auto* in = dynamic_cast<const CGen4CommonDataMovementInstruction*>(b.list[i]);
            if (in != nullptr && in->GetOpcode() == opcode)
            {
                v.push_back(in->GetImmSourceValue(0));
            }
        }
        return v;
    }
    unsigned int Count(GEN4_CPIL_OPCODE opcode, uint32_t immediate) const
    {
        unsigned int n = 0;
        for (unsigned int i = 0; i < b.list.size(); ++i)
        {
            const auto* in = dynamic_cast<const CGen4CPALUInstruction*>(b.list[i]);
            // The null test comes first, so the later terms never touch a null pointer. The whole
            // condition adds 1 for a match and 0 otherwise.
            n += in != nullptr && in->GetOpcode() == opcode && in->GetImmSourceValue(0) == immediate;
        }
        return n;
    }
};

// Channel c of record register k of vertex v.
uint32_t Value(unsigned int v, unsigned int k, unsigned int c)
{
    // Each vertex, register and channel gets its own number: v = 1, k = 2, c = 3 gives 0x20000 +
    // 0x200 + 4 = 0x20204. The + 1 on the channel keeps every value above 0, which the window
    // check expects from untouched registers.
    return 0x10000u * (v + 1) + 0x100u * k + c + 1;
}
constexpr unsigned int Capture(unsigned int v, unsigned int k)
{
    // Vertices are 64 registers apart, so k must stay below 64. Three vertices of at most six
    // registers use 3000 to 3133, below the window captures.
    return 3000 + 64 * v + k;
}
constexpr unsigned int WindowCapture(unsigned int v, unsigned int w, unsigned int k)
{
    // Each vertex has 256 registers, split into columns of 64. The highest used here is v = 2, w =
    // 2, k = 5, which gives 5000 + 512 + 128 + 5 = 5645.
    return 5000 + 256 * v + 64 * w + k;
}

// scratch and flow together select one of the four storage modes. raster adds three header
// registers to each record, and topology changes how many vertices the primitive window holds.
struct SMode
{
    const char* name;
    bool scratch;
    bool flow;
    bool raster;
    unsigned int topology;
};
} // namespace

TEST(CGen5_75GeometryShaderDecomposerBuffering, EveryStoredVertexReadsBackValueForValue)
{
    // Outputs 0, 2 and 3: register 1 is not declared and takes no place in the record.
    const std::vector<unsigned int> outputs = {0, 2, 3};
    const unsigned int maxVertices = 3;
    // The first eight rows cross the four storage modes with rasterization on and off. The last
    // two keep a scratch mode and change the topology, so that the window is also checked at other
    // widths.
    const SMode modes[] = {
        {"static registers", false, false, true, 12},
        {"static registers, no raster", false, false, false, 12},
        {"indirect registers", false, true, true, 12},
        {"indirect registers, no raster", false, true, false, 12},
        {"static scratch", true, false, true, 12},
        {"static scratch, no raster", true, false, false, 12},
        {"run-time scratch", true, true, true, 12},
        {"run-time scratch, no raster", true, true, false, 12},
        {"static scratch, points", true, false, true, 0},
        {"run-time scratch, line strip", true, true, true, 4},
    };
    for (const SMode& m : modes)
    {
        SCOPED_TRACE(m.name);
        SBuffer f(outputs, maxVertices, m.topology, m.scratch, m.flow, m.raster);
        ASSERT_NE(f.s, nullptr);
        const unsigned int headers = m.raster ? 3 : 0;
        // The record length in registers: 3 headers + 3 outputs = 6 with rasterization, 3 without.
        const unsigned int stride = headers + static_cast<unsigned int>(outputs.size());
        // The order matters: it is the order of the header registers in a stored record, so
        // header[h] must read back as record register h.
        const unsigned int header[3] = {gsreg::kVertexURBHeaderLO, gsreg::kVertexURBHeaderHI,
                                        gsreg::kVertexURBHeader4DCoordinates};
        for (unsigned int v = 0; v < maxVertices; ++v)
        {
            if (m.flow)
            {
                f.Move(gsreg::kControl, 0x2, v); // the run-time emitted-vertex count
            }
            else
            {
                // The static count already includes the vertex being stored, so it is v + 1. The
                // run-time count above is the number of vertices before it, v.
                f.s->SetEmitted(v + 1);
            }
            for (unsigned int c = 0; c < 4; ++c)
            {
                for (unsigned int h = 0; h < 3; ++h)
                {
                    f.Move(header[h], 1u << c, Value(v, h, c));
                }
                for (unsigned int j = 0; j < outputs.size(); ++j)
                {
                    // The value is numbered by place in the record, not by register number. With
                    // rasterization, output register 3 is the third declared output, so j = 2 and
                    // k = 3 + 2 = 5.
                    f.Move(gsreg::Output(outputs[j]), 1u << c, Value(v, headers + j, c));
                }
            }
            // The next vertex overwrites the same source registers, so its moves may only be added
            // after this store.
            ASSERT_EQ(f.s->StoreOutputVertices(f.List()), 1u);
        }
        // Only static register storage leaves the window registers alone. The last check of the
        // loop compares this with what the stand reports.
        const bool window = m.scratch || m.flow;
        const unsigned int p = f.s->GetVerticesPerPrimitive();
        for (unsigned int v = 0; v < maxVertices; ++v)
        {
            if (m.flow)
            {
                f.Move(gsreg::kOutputCounter, 0xF, v); // the epilog's loop counter
            }
            // With run-time addressing the vertex is selected by the counter register set just
            // above, so the argument is 0 for every vertex.
            ASSERT_EQ(f.s->ReadBufferedVertex(m.flow ? 0 : v, f.List()), 1u);
            for (unsigned int k = 0; k < stride; ++k)
            {
                // The next read reuses the same S and window registers, so both are copied out to
                // registers of their own after each read. All three columns are copied, even when
                // the primitive has fewer vertices, to show that the spare ones stay untouched.
                f.Copy(Capture(v, k), gsreg::S(k, 0));
                for (unsigned int w = 0; w < 3; ++w)
                {
                    f.Copy(WindowCapture(v, w, k), gsreg::BufferedVertices(w, k));
                }
            }
        }
        f.Run();
        for (unsigned int v = 0; v < maxVertices; ++v)
        {
            for (unsigned int k = 0; k < stride; ++k)
            {
                for (unsigned int c = 0; c < 4; ++c)
                {
                    SCOPED_TRACE(testing::Message() << "v" << v << " k" << k << " c" << c);
                    EXPECT_EQ(f.e.Lane(Capture(v, k), c), Value(v, k, c));
                    // The window: column P - 1 the vertex just read, the older columns the
                    // vertices before it; untouched without required buffering.
                    for (unsigned int w = 0; w < 3; ++w)
                    {
                        // Signed on purpose, since the result is negative for early vertices. With
                        // P = 3, vertex 0 gives -2, -1, 0, so only the last column is filled;
                        // vertex 2 gives 0, 1, 2. With P = 2, vertex 2 gives 1 and 2, and column 2
                        // lies outside the window.
                        const int from = int(v) - int(p - 1) + int(w);
                        const uint32_t expected =
                            window && w < p && from >= 0 ? Value(unsigned(from), k, c) : 0u;
                        EXPECT_EQ(f.e.Lane(WindowCapture(v, w, k), c), expected) << "w" << w;
                    }
                }
            }
        }
        // The record layout: static scratch at B + v * s + k, for the store and the read.
        if (m.scratch && !m.flow)
        {
            std::vector<uint32_t> offsets;
            for (unsigned int v = 0; v < maxVertices; ++v)
            {
                for (unsigned int k = 0; k < stride; ++k)
                {
                    // With rasterization s = 6, so register 2 of vertex 1 is at 2 + 6 + 2 = 10.
                    // The store and the read must each visit the offsets in this same order, one
                    // register per instruction.
                    offsets.push_back(kScratchBase + v * stride + k);
                }
            }
            EXPECT_EQ(f.Immediates(GEN4_COMMONIL_OPCODE_WRITEBLOCKSCRATCHREG_I), offsets);
            EXPECT_EQ(f.Immediates(GEN4_COMMONIL_OPCODE_READDUALSCRATCHREG_I), offsets);
        }
        // Run-time addressing recomputes the offsets for every vertex (store and read) and,
        // in scratch, advances D(0,0) by 16 after every register, the last included.
        if (m.flow && !m.scratch)
        {
            // Header offsets (48 a vertex) and vertex offsets (3 outputs: 48 as well).
            EXPECT_EQ(f.Count(GEN4_CPIL_OPCODE_MUL_I, 48), (m.raster ? 4 : 2) * maxVertices);
        }
        if (m.flow && m.scratch)
        {
            // With rasterization 2 * 3 * 6 = 36 advances. The base is added as 2 * 16 = 32, a
            // different immediate, so the two kinds of addition are counted apart. The fixture's
            // own moves use another opcode and do not count.
            EXPECT_EQ(f.Count(GEN4_CPIL_OPCODE_ADD_I, 16), 2 * maxVertices * stride);
            EXPECT_EQ(f.Count(GEN4_CPIL_OPCODE_INTMUL_I, stride * 16), maxVertices);
            EXPECT_EQ(f.Count(GEN4_CPIL_OPCODE_MUL_I, stride * 16), maxVertices);
            EXPECT_EQ(f.Count(GEN4_CPIL_OPCODE_ADD_I, kScratchBase * 16), 2 * maxVertices);
        }
        EXPECT_EQ(f.s->IsBufferingVerticesRequired(), window);
    }
}

TEST(CGen5_75GeometryShaderDecomposerBuffering, StaticRegisterSlotsFollowTheCursors)
{
    SBuffer f({0, 5}, 2, 12, false, false, true);
    ASSERT_NE(f.s, nullptr);
    f.s->SetEmitted(1);
    ASSERT_EQ(f.s->StoreOutputVertices(f.List()), 1u);
    f.s->SetEmitted(2);
    ASSERT_EQ(f.s->StoreOutputVertices(f.List()), 1u);
    // Each cursor is the next free slot: two vertices of three headers give 6, and two vertices of
    // two outputs give 4.
    EXPECT_EQ(f.s->GetHeaderCursor(), 6u);
    EXPECT_EQ(f.s->GetVertexCursor(), 4u);
    // Header slots 0-5 from LO, HI, 4D twice; vertex slots 0-3 from S(0), S(5) twice.
    std::vector<std::pair<unsigned int, unsigned int>> copies;
    for (unsigned int i = 0; i < f.b.list.size(); ++i)
    {
        const auto* in = dynamic_cast<const CGen4CommonDataMovementInstruction*>(f.b.list[i]);
        // Keeps only the copies into the buffer slots. The filter relies on the header slots being
        // numbered above the first vertex slot; otherwise their copies would be dropped here.
        if (in != nullptr && (in->GetRegDestination(0, 0) >= gsreg::OutputBufferedVertices(0)))
        {
            copies.emplace_back(in->GetRegDestination(0, 0), in->GetRegSource(0, 0));
        }
    }
    // Pairs of destination and source, in list order. Slots are packed while sources keep their
    // register numbers, so output 5 goes to vertex slot 1 and then 3.
    const std::vector<std::pair<unsigned int, unsigned int>> expected = {
        {gsreg::OutputBufferedVertexHeaders(0), gsreg::kVertexURBHeaderLO},
        {gsreg::OutputBufferedVertexHeaders(1), gsreg::kVertexURBHeaderHI},
        {gsreg::OutputBufferedVertexHeaders(2), gsreg::kVertexURBHeader4DCoordinates},
        {gsreg::OutputBufferedVertices(0), gsreg::S(0, 0)},
        {gsreg::OutputBufferedVertices(1), gsreg::S(5, 0)},
        {gsreg::OutputBufferedVertexHeaders(3), gsreg::kVertexURBHeaderLO},
        {gsreg::OutputBufferedVertexHeaders(4), gsreg::kVertexURBHeaderHI},
        {gsreg::OutputBufferedVertexHeaders(5), gsreg::kVertexURBHeader4DCoordinates},
        {gsreg::OutputBufferedVertices(2), gsreg::S(0, 0)},
        {gsreg::OutputBufferedVertices(3), gsreg::S(5, 0)},
    };
    EXPECT_EQ(copies, expected);
    // The epilog leaves the cursors at 0 for the next one.
    ASSERT_EQ(f.s->AddEpilog(f.List()), 1u);
    EXPECT_EQ(f.s->GetHeaderCursor(), 0u);
    EXPECT_EQ(f.s->GetVertexCursor(), 0u);
}

TEST(CGen5_75GeometryShaderDecomposerBuffering, DestinationsPastTheirTablesAreRefused)
{
    // prolog and store are the expected results of those two calls: 1 for success, 2 for a
    // refusal. stagingSlots has a default so that only the case about S values needs to give it.
    struct SCase
    {
        const char* name;
        unsigned int bufferedVertices;
        unsigned int bufferedHeaders;
        unsigned int outputs;
        unsigned int maxVertices;
        bool flow;
        RETVAL prolog;
        RETVAL store;
        unsigned int stagingSlots = 36;
    };
    // Each would name register 0, the message header, as a destination.
    const SCase cases[] = {
        {"vertex slots run out", 3, 40, 2, 2, false, 2, 2},
        {"header slots run out", 40, 4, 2, 2, false, 2, 2},
        {"the record outgrows the S values", 200, 100, 20, 1, false, 1, 1, 20},
        {"the indirect header block outgrows its table", 40, 5, 1, 2, true, 2, 2},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        lirtest::SGeometryShape shape;
        shape.bufferedVertices = c.bufferedVertices;
        shape.bufferedHeaders = c.bufferedHeaders;
        shape.outputs = 40;
        shape.stagingSlots = c.stagingSlots;
        lirtest::SGeometrySymbolTable table(shape);
        std::vector<unsigned int> registers;
        for (unsigned int r = 0; r < c.outputs; ++r)
        {
            registers.push_back(r);
        }
        ir::SBuiltGeometryShader shader({}, SBuffer::Decls(registers, c.maxVertices, 12));
        SGen4GeometryShaderKernelProgramCacheKey key{};
        key.NonOrthogonalState.SetRasterizationEnable(true);
        GS* d = nullptr;
        Stand* s = Stand::Create(nullptr, shader.shader, nullptr, &key, table.table, d);
        ASSERT_NE(s, nullptr);
        s->SetFlowControl(c.flow);
        lirtest::LIRList list;
        // The prolog refuses before it writes anything.
        EXPECT_EQ(s->InitializeBufferingRegisters(list.get()), c.prolog);
        if (c.prolog != 1)
        {
            EXPECT_EQ(list.size(), 0u);
        }
        RETVAL stored = 1;
        // Runs even after the prolog has refused, because the store must refuse by itself. An even
        // result is a failure and stops the loop, so stored keeps the code of the first refusal.
        for (unsigned int v = 0; v < c.maxVertices && (stored & 1) != 0; ++v)
        {
            s->SetEmitted(v + 1);
            stored = s->StoreOutputVertices(list.get());
        }
        EXPECT_EQ(stored, c.store);
        // The read of the vertex after the last names slots or S values past their tables.
        EXPECT_EQ(s->ReadBufferedVertex(c.maxVertices, list.get()), 2u);
        GS::Delete(d);
    }
}

TEST(CGen5_75GeometryShaderDecomposerBuffering, FailingAllocationsLeakNothing)
{
    for (const SMode& m : {SMode{"static registers", false, false, true, 12},
                           SMode{"indirect registers", false, true, true, 12},
                           SMode{"static scratch", true, false, true, 12},
                           SMode{"run-time scratch", true, true, false, 12}})
    {
        SCOPED_TRACE(m.name);
        gfxtest::ForEachAllocationFailure(
            [&](gfxtest::AllocFailurePoint& point)
            {
                // A new fixture for each run, so a list left half filled by one failure does not
                // affect the next.
                SBuffer f({0, 1}, 2, m.topology, m.scratch, m.flow, m.raster);
                ASSERT_NE(f.s, nullptr);
                f.s->SetEmitted(1);
                // Armed only after the setup, so the failure falls in the three buffering calls
                // and not in building the fixture.
                point.Arm();
                RETVAL result = f.s->InitializeBufferingRegisters(f.List());
                // Each step runs only if the one before succeeded, as bit 0 shows. A failure code
                // of 8 has that bit clear, so it reaches the check below without being
                // overwritten.
                if ((result & 1) != 0)
                {
                    result = f.s->StoreOutputVertices(f.List());
                }
                if ((result & 1) != 0)
                {
                    result = f.s->ReadBufferedVertex(0, f.List());
                }
                // True when an allocation was made to fail during the run, in which case the steps
                // must report 8. Otherwise they must have completed normally.
                if (point.Disarm())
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

TEST(CGen5_75GeometryShaderDecomposerBuffering, RunTimeAddressingIsOneQueryOfTheShader)
{
    const ir::CIns emit = ir::Bare(SHADER_OPCODE_EMIT);
    const ir::CIns ifGt =
        ir::IfCmp(SHADER_OPCODE_IF_FCMP, SHADER_COMPARISON_GT, ir::R(0).X(), ir::ImmF(1));
    const ir::CIns move = ir::Mov(ir::DOut(0), ir::In(0));
    // program is the main function, function adds a second one, and runTime is the answer expected
    // both from the query and from the decomposer's flag.
    struct SCase
    {
        const char* name;
        ir::Program program;
        bool function;
        bool runTime;
    };
    // What counts is whether an emit lies inside an if or a loop, not whether the shader has any.
    // The rows with the emit after a closed block therefore expect false.
    const SCase cases[] = {
        {"straight", {move, emit}, false, false},
        {"emit in an if", {ifGt, emit, ir::EndIf()}, false, true},
        {"emit after an if", {ifGt, move, ir::EndIf(), emit}, false, false},
        {"emit in a loop", {ir::Loop(), emit, ir::EndLoop()}, false, true},
        {"emit after a loop with a break", {ir::Loop(), ir::Break(), ir::EndLoop(), emit}, false,
         false},
        // A second function: run-time addressing although no emit lies under flow control.
        {"two functions", {move, emit}, true, true},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        ir::SGeometryDecls decls = SBuffer::Decls({0}, 4, 12);
        if (c.function)
        {
            decls.Function({ir::Label(1), ir::Ret()});
        }
        ir::SBuiltGeometryShader shader(c.program, decls);
        // The query needs only the shader, so it is asked before any decomposer exists. The stand
        // below must then reach the same answer on its own.
        EXPECT_EQ(CGen5_75GeometryShaderDecomposer::AddressesBufferedVerticesAtRunTime(shader.shader),
                  c.runTime);
        // The flag the decomposer sets for the main function is the query's answer.
        lirtest::SGeometrySymbolTable table(Shape(false));
        SGen4GeometryShaderKernelProgramCacheKey key{};
        GS* d = nullptr;
        Stand* s = Stand::Create(nullptr, shader.shader, nullptr, &key, table.table, d);
        ASSERT_NE(s, nullptr);
        lirtest::LIRList list;
        // SetFlowControl is not called here, unlike in the other tests, so the flag read next
        // comes from decomposing the main function.
        s->DecomposeFunction(shader.main, list.get());
        EXPECT_EQ(s->HasFlowControl(), c.runTime);
        GS::Delete(d);
    }
    // Without a shader the answer is false, not a failure.
    EXPECT_FALSE(CGen5_75GeometryShaderDecomposer::AddressesBufferedVerticesAtRunTime(nullptr));
}
