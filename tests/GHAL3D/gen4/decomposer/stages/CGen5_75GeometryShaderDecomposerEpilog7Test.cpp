// Tests of the family-7 geometry epilog: the order of its synchronisation, reads, stream output,
// primitive info and URB writes in the static walk (cuts, the last vertex ending the thread,
// rasterization off, the post-increment mode, the allocating work-around write) and in the
// run-time walk, which always closes; the resets after a failure; and failing allocations.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "GHAL3D/gen4/decomposer/stages/CGen4GeometryShaderDecomposer.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRInstructionList.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CommonFlowControlInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4GSALUInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4GSDataContainerInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4GSURBInstruction.h"
#include "GHAL3D/gen4/state/keys/SGen4GeometryShaderKernelProgramCacheKey.h"
#include "GHAL3D/shader/CGeometryShader.h"
#include "support/AllocFailure.h"
#include "support/FakeGhalInterface.h"
#include "support/lir/Family7GeometryStand.h"
#include "support/lir/LIRDump.h"
#include "support/lir/LIRGraphBuilder.h"
#include "support/lir/LIRTestInstruction.h"
#include "support/lir/StageSymbolTables.h"
#include "support/shader/ShaderIRBuilder.h"

using namespace GHAL3D;
namespace ir = gfxtest::ir;
namespace gsreg = lirtest::gsreg;

namespace
{
typedef CGen4GeometryShaderDecomposer GS;
typedef lirtest::CFamily7GeometryStand Stand;

struct SEpilog
{
    gfxtest::FakeGhalInterface ghal;
    ir::SBuiltGeometryShader shader;
    std::unique_ptr<ir::SBuiltStreamOutput> so;
    lirtest::SGeometrySymbolTable table;
    SGen4GeometryShaderKernelProgramCacheKey key{};
    GS* d = nullptr;
    Stand* s = nullptr;
    lirtest::LIRList list;

    // A line strip (type 3: the primitive-info word is 0x0C | PrimStart | PrimEnd) of two
    // outputs, at most 4 vertices.
    SEpilog(bool streamOutput, bool raster, bool flow, bool passThrough = false,
            bool wa57 = false)
        : shader({}, ir::SGeometryDecls().Topology(4).MaxVertices(4).Output(0).Output(1)),
          table(Shape())
    {
        ghal.Set(57, 0x04, wa57);
        shader.shader->SetIsPassThrough(passThrough);
        if (streamOutput)
        {
            so = std::make_unique<ir::SBuiltStreamOutput>();
        }
        key.NonOrthogonalState.SetRasterizationEnable(raster);
        s = Stand::Create(ghal.GlobalData(), shader.shader, so ? so->streamOutput : nullptr, &key,
                          table.table, d);
        EXPECT_NE(s, nullptr);
        if (s != nullptr)
        {
            s->SetFlowControl(flow);
        }
    }
    ~SEpilog() { GS::Delete(d); }

    static lirtest::SGeometryShape Shape()
    {
        lirtest::SGeometryShape shape;
        shape.bufferedVertices = 40;
        shape.bufferedHeaders = 40;
        return shape;
    }

    // The steps that matter, in order: "FFSync(a)", "Read" (the first instruction of each
    // buffered read), the markers, "PrimInfo(<word>)" (or "PrimInfo(rt)" from Control),
    // "Urb(v|h <flags>)", and the run-time loop's "Loop", "Break", "GetBitSet", "EndLoop".
    std::vector<std::string> Steps() const
    {
        std::vector<std::string> v;
        for (unsigned int i = 0; i < list.size(); ++i)
        {
            const CGen4LIRInstruction* in = list[i];
            if (const auto* urb = dynamic_cast<const CGen4GSURBInstruction*>(in))
            {
                if (urb->GetOpcode() == GEN4_GSIL_FF_SYNC)
                {
                    v.push_back(std::string("FFSync(") + (urb->GetAllocate() ? "1" : "0") + ")");
                    continue;
                }
                const unsigned int flags = (urb->GetComplete() ? 1 : 0) | (urb->GetUsed() ? 2 : 0) |
                                           (urb->GetAllocate() ? 4 : 0) |
                                           (urb->GetEndOfThread() ? 8 : 0);
                v.push_back(std::string("Urb(") + (urb->GetNumRegSources() > 1 ? "v " : "h ") +
                            std::to_string(flags) + ")");
            }
            else if (const auto* gs = dynamic_cast<const CGen4GSALUInstruction*>(in))
            {
                if (gs->GetOpcode() == GEN4_GSIL_MOV_IMM &&
                    gs->GetRegDestination(0, 0) == gsreg::kURBMessageHeader)
                {
                    v.push_back("PrimInfo(" + std::to_string(gs->GetImmSourceValue(0)) + ")");
                }
                else if (gs->GetOpcode() == GEN4_GSIL_MOV &&
                         gs->GetRegDestination(0, 0) == gsreg::kURBMessageHeader &&
                         gs->GetRegSource(0, 0) == gsreg::kControl)
                {
                    v.push_back("PrimInfo(rt)");
                }
            }
            else if (const auto* t = dynamic_cast<const lirtest::CTestInstruction*>(in))
            {
                v.push_back(t->GetName());
            }
            else if (const auto* c = dynamic_cast<const CGen4GSDataContainerInstruction*>(in))
            {
                if (c->GetOpcode() == GEN4_GSIL_GETBITSET)
                {
                    v.push_back("GetBitSet");
                }
            }
            else if (const auto* f = dynamic_cast<const CGen4CommonFlowControlInstruction*>(in))
            {
                if (f->GetOpcode() == GEN4_COMMONIL_OPCODE_LOOP)
                {
                    v.push_back("Loop");
                }
                else if (f->GetOpcode() == GEN4_COMMONIL_OPCODE_BREAK_F)
                {
                    v.push_back("Break");
                }
                else if (f->GetOpcode() == GEN4_COMMONIL_OPCODE_ENDLOOP)
                {
                    v.push_back("EndLoop");
                }
            }
        }
        return v;
    }
};

typedef std::vector<std::string> Steps;
} // namespace

TEST(CGen5_75GeometryShaderDecomposerEpilog7, TheStaticWalkWritesEachVertexAndEndsTheThreadOnce)
{
    struct SCase
    {
        const char* name;
        bool streamOutput;
        bool raster;
        unsigned int emitted;
        std::vector<unsigned int> cuts;
        bool passThrough;
        bool wa57;
        Steps expected;
    };
    const SCase cases[] = {
        // No emit: one closing header-only write with PrimEnd and end of thread, complete.
        {"no emit", false, true, 0, {}, false, false,
         {"FFSync(1)", "PrimInfo(15)", "Urb(h 9)"}},
        // The last vertex carries PrimEnd and its own end of thread (0xB): no closing write.
        {"two vertices", false, true, 2, {}, false, false,
         {"FFSync(1)", "PrimInfo(14)", "Urb(v 7)", "PrimInfo(13)", "Urb(v 11)"}},
        // A cut after the last vertex: PrimEnd without end of thread; the closing write ends
        // the thread (a new strip's PrimStart set, PrimEnd clear).
        {"cut after the last vertex", false, true, 2, {1}, false, false,
         {"FFSync(1)", "PrimInfo(14)", "Urb(v 7)", "PrimInfo(13)", "Urb(v 7)", "PrimInfo(14)",
          "Urb(h 9)"}},
        // A cut inside: the strip restarts at the vertex after it.
        {"cut after the first vertex", false, true, 3, {0}, false, false,
         {"FFSync(1)", "PrimInfo(15)", "Urb(v 7)", "PrimInfo(14)", "Urb(v 7)", "PrimInfo(13)",
          "Urb(v 11)"}},
        // Stream output with rasterization: the index write-back comes before the count of
        // written primitives, both before the last vertex's write.
        {"stream output, rasterizing", true, true, 2, {}, false, false,
         {"FFSync(1)", "StreamOutput", "PrimInfo(14)", "Urb(v 7)", "StreamOutput",
          "PrimInfo(13)", "WriteSVBI(1)", "SetNumSOPrimsWritten", "Urb(v 11)"}},
        // Rasterization off: no vertex writes; the closing writes the primitive info, then
        // merges the count of written primitives into it, then writes the indices back.
        {"rasterization off", true, false, 2, {1}, false, false,
         {"FFSync(0)", "StreamOutput", "StreamOutput", "PrimInfo(15)", "SetNumSOPrimsWritten",
          "WriteSVBI(1)", "Urb(h 9)"}},
        // The work-around's allocating write comes before the closing write.
        {"late allocation", true, false, 1, {}, false, true,
         {"FFSync(0)", "StreamOutput", "Urb(h 4)", "PrimInfo(15)", "SetNumSOPrimsWritten",
          "WriteSVBI(1)", "Urb(h 9)"}},
        // The post-increment mode: no FF_SYNC, no count; the closing write does not complete.
        {"post-increment mode", true, false, 1, {}, true, true,
         {"StreamOutput", "PrimInfo(15)", "WriteSVBI(1)", "Urb(h 8)"}},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        SEpilog f(c.streamOutput, c.raster, false, c.passThrough, c.wa57);
        ASSERT_NE(f.s, nullptr);
        if (c.passThrough)
        {
            lirtest::LIRList prolog;
            f.s->AddProlog(prolog.get()); // decides the post-increment mode
            ASSERT_TRUE(f.s->GetSVBIPostIncrementMode());
        }
        f.s->SetEmitted(c.emitted);
        for (unsigned int v : c.cuts)
        {
            f.s->SetCut(v);
        }
        ASSERT_EQ(f.s->AddEpilog(f.list.get()), 1u) << f.list.Dump();
        EXPECT_EQ(f.Steps(), c.expected) << f.list.Dump();
        EXPECT_FALSE(f.s->GetNoAllocation());
    }
}

TEST(CGen5_75GeometryShaderDecomposerEpilog7, TheRunTimeWalkAlwaysCloses)
{
    for (const bool raster : {true, false})
    {
        SCOPED_TRACE(raster);
        SEpilog f(true, raster, true);
        ASSERT_NE(f.s, nullptr);
        f.s->SetEmitted(2);
        ASSERT_EQ(f.s->AddEpilog(f.list.get()), 1u) << f.list.Dump();
        const Steps withRaster = {"FFSync(1)", "Loop", "Break", "StreamOutput", "GetBitSet",
                                  "PrimInfo(rt)", "Urb(v 7)", "PrimInfo(rt)", "Urb(v 7)",
                                  "EndLoop", "SetNumSOPrimsWritten", "WriteSVBI(1)",
                                  "PrimInfo(rt)", "Urb(h 9)"};
        const Steps withoutRaster = {"FFSync(0)", "Loop", "Break", "StreamOutput", "GetBitSet",
                                     "EndLoop", "SetNumSOPrimsWritten", "WriteSVBI(1)",
                                     "PrimInfo(rt)", "Urb(h 9)"};
        EXPECT_EQ(f.Steps(), raster ? withRaster : withoutRaster) << f.list.Dump();
    }
}

TEST(CGen5_75GeometryShaderDecomposerEpilog7, TheCursorsAndTheNoAllocationFlagResetAfterAFailure)
{
    // Stream output without rasterization and without the allocating work-around: the
    // FF_SYNC sets the no-allocation flag; a stored vertex moves the cursors. An epilog that
    // fails at once (no list) still resets them.
    SEpilog f(true, false, false);
    ASSERT_NE(f.s, nullptr);
    lirtest::LIRList first;
    ASSERT_EQ(f.s->FFSync(first.get()), 1u);
    ASSERT_TRUE(f.s->GetNoAllocation());
    f.s->SetEmitted(1);
    ASSERT_EQ(f.s->StoreOutputVertices(first.get()), 1u);
    ASSERT_NE(f.s->GetVertexCursor(), 0u);
    EXPECT_EQ(f.s->AddEpilog(nullptr), 2u);
    EXPECT_EQ(f.s->GetVertexCursor(), 0u);
    EXPECT_EQ(f.s->GetHeaderCursor(), 0u);
    EXPECT_FALSE(f.s->GetNoAllocation());
}

TEST(CGen5_75GeometryShaderDecomposerEpilog7, FailingAllocationsLeakNothing)
{
    struct SCase
    {
        bool streamOutput;
        bool raster;
        bool flow;
    };
    for (const SCase& c : {SCase{false, true, false}, SCase{true, false, false},
                           SCase{false, true, true}, SCase{true, false, true}})
    {
        SCOPED_TRACE(testing::Message() << c.streamOutput << c.raster << c.flow);
        gfxtest::ForEachAllocationFailure(
            [&](gfxtest::AllocFailurePoint& point)
            {
                SEpilog f(c.streamOutput, c.raster, c.flow);
                ASSERT_NE(f.s, nullptr);
                f.s->SetEmitted(2);
                f.s->SetCut(0);
                ASSERT_EQ(f.s->StoreOutputVertices(f.list.get()), 1u);
                point.Arm();
                const RETVAL result = f.s->AddEpilog(f.list.get());
                if (point.Disarm())
                {
                    EXPECT_EQ(result, 8u);
                }
                else
                {
                    EXPECT_EQ(result, 1u);
                }
                // Reset after the failure as after success.
                EXPECT_EQ(f.s->GetVertexCursor(), 0u);
                EXPECT_EQ(f.s->GetHeaderCursor(), 0u);
                EXPECT_FALSE(f.s->GetNoAllocation());
            });
    }
}

TEST(CGen5_75GeometryShaderDecomposerEpilog7, TheRunTimeLoopTestsTheCounterAndTheCutBit)
{
    SEpilog f(false, true, true);
    ASSERT_NE(f.s, nullptr);
    ASSERT_EQ(f.s->AddEpilog(f.list.get()), 1u) << f.list.Dump();
    const CGen4CommonFlowControlInstruction* loopBreak = nullptr;
    const CGen4GSDataContainerInstruction* bit = nullptr;
    std::vector<unsigned int> labels;
    for (unsigned int i = 0; i < f.list.size(); ++i)
    {
        const CGen4LIRInstruction* in = f.list[i];
        if (const auto* flow = dynamic_cast<const CGen4CommonFlowControlInstruction*>(in))
        {
            if (flow->GetOpcode() == GEN4_COMMONIL_OPCODE_BREAK_F)
            {
                loopBreak = flow;
            }
        }
        else if (const auto* c = dynamic_cast<const CGen4GSDataContainerInstruction*>(in))
        {
            bit = c;
        }
        else if (in->GetLIRInstructionType() == GEN4_LIR_INSTRUCTION_TYPE_LABEL)
        {
            labels.push_back(in->GetImmSourceValue(0));
        }
    }
    // The loop, continue and break labels of one push, in that order.
    ASSERT_EQ(labels.size(), 3u);
    EXPECT_EQ(labels[1], labels[0] + 1);
    EXPECT_EQ(labels[2], labels[0] + 2);
    ASSERT_NE(loopBreak, nullptr);
    EXPECT_EQ(loopBreak->GetImmSourceValue(0), labels[2]);
    EXPECT_EQ(loopBreak->GetFlagSource(0), gsreg::F(0));
    EXPECT_FALSE(loopBreak->GetPredicateInverse());
    // The cut bit of vertex OutputCounter().x among the eight cut-set registers.
    ASSERT_NE(bit, nullptr);
    EXPECT_EQ(bit->GetOpcode(), GEN4_GSIL_GETBITSET);
    EXPECT_EQ(bit->GetRegDestination(0, 0), gsreg::D(0, 0));
    EXPECT_EQ(bit->GetRegSource(0, 0), gsreg::kOutputCounter);
    EXPECT_EQ(bit->GetRegSourceSwizzle(0).m_value, 0x00u);
    for (unsigned int i = 0; i < 8; ++i)
    {
        EXPECT_EQ(bit->GetRegSource(1, i), gsreg::BitSet(i));
    }
    EXPECT_EQ(bit->GetRegSource(2, 0), gsreg::kBitPos);
}
