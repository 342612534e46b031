// Tests of the geometry prolog: the registers it leaves (outputs, URB message header, vertex
// header, the control word) on the evaluator, the indexed-input scratch copies, the streamed
// vertex-buffer indices and buffered-copy clears with stream output, and its failures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GHAL3D/gen4/decomposer/stages/CGen4GeometryShaderDecomposer.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRInstructionList.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CPALUInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CommonDataMovementInstruction.h"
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

struct SProlog
{
    gfxtest::FakeGhalInterface ghal;
    ir::SBuiltGeometryShader shader;
    lirtest::SGeometrySymbolTable table;
    SGen4GeometryShaderKernelProgramCacheKey key{};
    lirtest::SProbeScript probe;
    GS* d = nullptr;
    lirtest::BuiltGraph b;

    explicit SProlog(const ir::SGeometryDecls& decls, const CStreamOutput* so = nullptr,
                     const lirtest::SGeometryShape& shape = lirtest::SGeometryShape())
        : shader({}, decls), table(shape)
    {
        key.GeometryShaderHandle = 5;
        key.NonOrthogonalState.SetRasterizationEnable(true);
        EXPECT_EQ(Step4::Create(ghal.GlobalData(), PLATFORM{10, 4, 4}, 4, shader.shader, so, &key,
                                table.table, false, false, probe, d),
                  1u);
    }
    ~SProlog() { GS::Delete(d); }
    const lirtest::LIRList& List() { return b.list; }
    // The instructions of the data-movement opcode.
    std::vector<const CGen4LIRInstruction*> Moves(GEN4_COMMONIL_OPCODE opcode)
    {
        std::vector<const CGen4LIRInstruction*> v;
        for (unsigned int i = 0; i < List().size(); ++i)
        {
            const CGen4LIRInstruction* in = List()[i];
            if (in->GetLIRInstructionType() == GEN4_LIR_INSTRUCTION_TYPE_COMMON_DATA_MOVEMENT &&
                static_cast<const CGen4CommonDataMovementInstruction*>(in)->GetOpcode() == opcode)
            {
                v.push_back(in);
            }
        }
        return v;
    }
    // The destinations of the packed-float moves (the clears of D(0, 0) and buffered copies).
    std::vector<unsigned int> FloatClears()
    {
        std::vector<unsigned int> v;
        for (unsigned int i = 0; i < List().size(); ++i)
        {
            const CGen4LIRInstruction* in = List()[i];
            if (in->GetLIRInstructionType() == GEN4_LIR_INSTRUCTION_TYPE_CP_ALU &&
                static_cast<const CGen4CPALUInstruction*>(in)->GetOpcode() ==
                    GEN4_CPIL_OPCODE_VFMOV_I)
            {
                v.push_back(in->GetRegDestination(0, 0));
            }
        }
        return v;
    }
};
} // namespace

// On the evaluator: outputs cleared, the URB message header a copy of the payload with the
// primitive info in dword 2, the payload's z cleared, the vertex header 0, and the control
// word (PrimStart and the type, nothing waiting) only with flow control.
TEST(CGen4GeometryShaderDecomposerProlog, TheRegistersItLeaves)
{
    for (bool flow : {false, true})
    {
        SCOPED_TRACE(flow);
        ir::SGeometryDecls decls;
        decls.Topology(10).Output(1).Output(3);
        if (flow)
        {
            decls.Function({ir::Label(1), ir::Ret()});
        }
        SProlog p(decls);
        ASSERT_NE(p.d, nullptr);
        ASSERT_EQ(p.d->AddProlog(p.b.list.get()), 1u);
        p.b.Build();
        ASSERT_EQ(p.b.result, 1u);
        lirtest::CLIREvaluator e(4);
        for (unsigned int r : {1u, 3u})
        {
            e.SetRegister(gsreg::Output(r), {9, 9, 9, 9, 9, 9, 9, 9});
        }
        e.SetRegister(gsreg::Output(2), {5, 5, 5, 5, 0, 0, 0, 0}); // not declared
        e.SetRegister(gsreg::kPayloadR0, {0x40, 1, 2, 3, 0, 0, 0, 0});
        e.SetRegister(gsreg::kPayloadR0 + 1, {4, 5, 6, 7, 0, 0, 0, 0});
        e.SetRegister(gsreg::kVertexURBHeaderLO, {1, 1, 1, 1, 0, 0, 0, 0});
        e.SetRegister(gsreg::kControl, {0xAB, 0xAB, 0xAB, 0xAB, 0, 0, 0, 0});
        ASSERT_TRUE(e.Run(*p.b.graph)) << e.Error() << "\n" << p.List().Dump();
        const uint32_t info = 2 | (4 << 2); // PrimStart, triangle list
        for (unsigned int l = 0; l < 4; ++l)
        {
            SCOPED_TRACE(l);
            EXPECT_EQ(e.Lane(gsreg::Output(1), l), 0u);
            EXPECT_EQ(e.Lane(gsreg::Output(3), l), 0u);
            EXPECT_EQ(e.Lane(gsreg::Output(2), l), 5u);
            EXPECT_EQ(e.Lane(gsreg::kVertexURBHeaderLO, l), 0u);
            EXPECT_EQ(e.Lane(gsreg::kURBMessageHeader, l), l == 2 ? info : l == 0 ? 0x40u : l);
            // The run-time form moves Control's x into both halves: the second reads the
            // register after Control (0 here).
            EXPECT_EQ(e.Lane(gsreg::kURBMessageHeader + 1, l), l == 2 ? (flow ? 0u : info) : 4 + l);
            EXPECT_EQ(e.Lane(gsreg::kPayloadR0, l), l == 2 ? 0u : l == 0 ? 0x40u : l);
            const uint32_t control[] = {info, 0, 0, 1};
            EXPECT_EQ(e.Lane(gsreg::kControl, l), flow ? control[l] : 0xABu);
        }
    }
}

// Indexed inputs go to scratch vertex by vertex at their place in the input table: a triangle
// with adjacency (six vertices) of three indexed registers writes 18, at offsets 0 to 17; an
// input primitive past the table fails with 2 before any scratch write.
TEST(CGen4GeometryShaderDecomposerProlog, IndexedInputsGoToScratch)
{
    {
        // The kernel program's input table holds every vertex's registers.
        lirtest::SGeometryShape shape;
        shape.inputs = 18;
        SProlog p(ir::SGeometryDecls().Input(4).Inputs(0, 2, true), nullptr, shape);
        ASSERT_NE(p.d, nullptr);
        ASSERT_EQ(p.d->AddProlog(p.b.list.get()), 1u);
        const auto writes = p.Moves(GEN4_COMMONIL_OPCODE_WRITEBLOCKSCRATCHREG_I);
        ASSERT_EQ(writes.size(), 18u);
        for (unsigned int k = 0; k < 18; ++k)
        {
            EXPECT_EQ(writes[k]->GetImmSourceValue(0), k);
            EXPECT_EQ(writes[k]->GetRegSource(0, 0), gsreg::kPayloadR0);
            EXPECT_EQ(writes[k]->GetRegSource(1, 0), gsreg::Input(k));
        }
    }
    {
        // Only register 1 of 0 to 2 indexed: one write a vertex, at v * 3 + 1.
        SProlog p(ir::SGeometryDecls().Input(1).Inputs(0, 0).Inputs(1, 1, true).Inputs(2, 2));
        ASSERT_EQ(p.d->AddProlog(p.b.list.get()), 1u);
        const auto writes = p.Moves(GEN4_COMMONIL_OPCODE_WRITEBLOCKSCRATCHREG_I);
        ASSERT_EQ(writes.size(), 2u);
        EXPECT_EQ(writes[0]->GetImmSourceValue(0), 1u);
        EXPECT_EQ(writes[1]->GetImmSourceValue(0), 4u);
    }
    {
        SProlog p(ir::SGeometryDecls().Input(7).Inputs(0, 1, true));
        ASSERT_NE(p.d, nullptr);
        EXPECT_EQ(p.d->AddProlog(p.b.list.get()), 2u);
        EXPECT_TRUE(p.Moves(GEN4_COMMONIL_OPCODE_WRITEBLOCKSCRATCHREG_I).empty());
    }
    {
        // Without indexing no scratch write.
        SProlog p(ir::SGeometryDecls().Input(4).Inputs(0, 2));
        ASSERT_EQ(p.d->AddProlog(p.b.list.get()), 1u);
        EXPECT_TRUE(p.Moves(GEN4_COMMONIL_OPCODE_WRITEBLOCKSCRATCHREG_I).empty());
    }
}

// With stream output the indices are read and every streamed register's three buffered copies
// cleared, once each however many entries name it; without, neither.
TEST(CGen4GeometryShaderDecomposerProlog, StreamOutputReadsTheIndicesAndClearsTheCopies)
{
    ir::SBuiltStreamOutput so({{0, 1, 0xF}, {1, 1, 0x3}, {0, 0xFFFFFFFFu, 0xF}, {0, 4, 0xF}});
    SProlog with(ir::SGeometryDecls().Output(1), so.streamOutput);
    ASSERT_NE(with.d, nullptr);
    ASSERT_EQ(with.d->AddProlog(with.b.list.get()), 1u);
    EXPECT_EQ(with.probe.log, (lirtest::CProbeLog{"ReadSVBI"}));
    // D(0, 0), then register 1 of each copy (register 4 is not a declared output).
    EXPECT_EQ(
        with.FloatClears(),
        (std::vector<unsigned int>{gsreg::D(0, 0), gsreg::BufferedVertices(0, 1),
                                   gsreg::BufferedVertices(1, 1), gsreg::BufferedVertices(2, 1)}));

    SProlog without(ir::SGeometryDecls().Output(1));
    ASSERT_EQ(without.d->AddProlog(without.b.list.get()), 1u);
    EXPECT_TRUE(without.probe.log.empty());
    EXPECT_EQ(without.FloatClears(), (std::vector<unsigned int>{gsreg::D(0, 0)}));
}

// A streamed output the buffered table cannot hold fails with 2 instead of clearing
// register 0, the thread header.
TEST(CGen4GeometryShaderDecomposerProlog, AStreamedOutputPastTheBufferedTableIsRefused)
{
    lirtest::SGeometryShape shape;
    shape.stagingSlots = 4;
    ir::SBuiltStreamOutput so({{0, 6, 0xF}});
    SProlog p(ir::SGeometryDecls().Output(6), so.streamOutput, shape);
    ASSERT_NE(p.d, nullptr);
    ASSERT_LE(p.table->GetNumBufferedOutputRegistersAndHeader(), 6u);
    EXPECT_EQ(p.d->AddProlog(p.b.list.get()), 2u);
    for (unsigned int r : p.FloatClears())
    {
        EXPECT_NE(r, 0u);
    }
}

// The call stack is set up when the table has one; every allocation failure gives 8 and leaks
// nothing.
TEST(CGen4GeometryShaderDecomposerProlog, TheCallStackAndFailingAllocations)
{
    SProlog p(ir::SGeometryDecls().Output(0).Function({ir::Label(1), ir::Ret()}));
    ASSERT_NE(p.d, nullptr);
    p.table->SetIPStackSize(4);
    p.table->SetIPStackLocation(300);
    ASSERT_EQ(p.d->AddProlog(p.b.list.get()), 1u);
    const CGen4LIRInstruction* last = p.List()[p.List().size() - 1];
    EXPECT_EQ(last->GetLIRInstructionType(), GEN4_LIR_INSTRUCTION_TYPE_COMMON_FUNCTION);
    EXPECT_EQ(last->GetRegSource(0, 0), 300u);
    EXPECT_EQ(last->GetImmSourceValue(0), 300u);

    gfxtest::ForEachAllocationFailure(
        [&](gfxtest::AllocFailurePoint& f)
        {
            SProlog q(ir::SGeometryDecls()
                          .Input(4)
                          .Inputs(0, 1, true)
                          .Output(0)
                          .Function({ir::Label(1), ir::Ret()}));
            ASSERT_NE(q.d, nullptr);
            f.Arm();
            const RETVAL result = q.d->AddProlog(q.b.list.get());
            EXPECT_EQ(result, f.Disarm() ? 8u : 1u);
        });
}
