// Tests of the family-7 geometry kernel's FF_SYNC (the primitive counts in its header, the
// allocate decision of the work-arounds, the stream vertex buffer indices of its response and
// the returned handle) and of the prolog's buffering registers and post-increment mode.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "GHAL3D/gen4/decomposer/stages/CGen4GeometryShaderDecomposer.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRInstructionList.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CPALUInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CommonFlowControlInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4GSALUInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4GSURBInstruction.h"
#include "GHAL3D/gen4/state/keys/SGen4GeometryShaderKernelProgramCacheKey.h"
#include "GHAL3D/shader/CGeometryShader.h"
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

// A test constructs one SSync, calls emitting methods of s with List(), and then either reads the
// emitted instructions through All() and Sync() or calls Run() and reads registers from e. The
// instructions live in b, so pointers to them hold only as long as the fixture does.
struct SSync
{
    gfxtest::FakeGhalInterface ghal;
    ir::SBuiltGeometryShader shader;
    std::unique_ptr<ir::SBuiltStreamOutput> so;
    lirtest::SGeometrySymbolTable table;
    SGen4GeometryShaderKernelProgramCacheKey key{};
    // The decomposer is released through d in the destructor. s serves for calls only and is not
    // deleted separately.
    GS* d = nullptr;
    Stand* s = nullptr;
    lirtest::BuiltGraph b;
    lirtest::CLIREvaluator e{4};

    // A triangle strip of three outputs, at most 6 vertices; stream output of slots 0 and 3.
    SSync(bool streamOutput, bool raster, bool flow, bool passThrough = false,
          bool wa38 = false, bool wa57 = false, bool scratch = false)
        : shader({}, ir::SGeometryDecls().Topology(12).MaxVertices(6).Output(0).Output(1).Output(
                         2)),
          table(Shape(scratch))
    {
        // The work-around switches, the pass-through flag and the key are filled in before Create
        // receives them, so whatever it reads at creation already has the case's values.
        ghal.Set(38, 0x10, wa38);
        ghal.Set(57, 0x04, wa57);
        shader.shader->SetIsPassThrough(passThrough);
        if (streamOutput)
        {
            // The first number of each entry is the slot. Slots 0 and 3 leave a gap on purpose of
            // the checks below: index moves must appear for the declared slots and not for a dense
            // range 0 to 1.
            so = std::make_unique<ir::SBuiltStreamOutput>(
                std::vector<ir::SBuiltStreamOutput::SEntry>{{0, 0, 0xF}, {3, 1, 0xF}});
        }
        key.NonOrthogonalState.SetRasterizationEnable(raster);
        s = Stand::Create(ghal.GlobalData(), shader.shader, so ? so->streamOutput : nullptr, &key,
                          table.table, d);
        // A fatal ASSERT cannot be used in a constructor, since it expands to a return statement.
        // The failure is only recorded here, so a test must check s itself before it uses it.
        EXPECT_NE(s, nullptr);
        if (s != nullptr)
        {
            s->SetFlowControl(flow);
        }
    }
    // The destructor body runs before the members are destroyed, so the shader, the key, the
    // symbol table and ghal still exist while the decomposer is deleted.
    ~SSync() { GS::Delete(d); }

    // Static because the constructor calls it in its initializer list, while later members are not
    // yet built. The 40 entries per buffer leave room for the 6 * 3 = 18 slots that six vertices
    // of three outputs need.
    static lirtest::SGeometryShape Shape(bool scratch)
    {
        lirtest::SGeometryShape shape;
        shape.bufferedVertices = 40;
        shape.bufferedHeaders = 40;
        shape.scratchBuffering = scratch;
        return shape;
    }
    CGen4LIRInstructionList* List() { return b.list.get(); }
    // Call this once, after the instructions have been emitted. The graph is dereferenced only
    // after the build result has been checked. A failed ASSERT here leaves Run() alone: the
    // calling test carries on and its register checks then fail as well.
    void Run()
    {
        b.Build();
        ASSERT_EQ(b.result, 1u);
        ASSERT_TRUE(e.Run(*b.graph)) << e.Error() << "\n" << lirtest::DumpList(*List());
    }
    // Keeps the order of the list, which is why tests may take element 0 as the first emitted
    // instruction of that class. The cast also accepts classes derived from T.
    template <class T> std::vector<const T*> All() const
    {
        std::vector<const T*> v;
        for (unsigned int i = 0; i < b.list.size(); ++i)
        {
            if (const auto* in = dynamic_cast<const T*>(b.list[i]))
            {
                v.push_back(in);
            }
        }
        return v;
    }
    const CGen4GSURBInstruction* Sync() const
    {
        const auto all = All<CGen4GSURBInstruction>();
        // Two messages give null just as no message does, so a check for non-null also proves that
        // the sync was not emitted twice.
        return all.size() == 1 ? all[0] : nullptr;
    }
    unsigned int Ifs() const
    {
        unsigned int n = 0;
        for (const auto* in : All<CGen4CommonFlowControlInstruction>())
        {
            // The comparison adds 0 or 1 to the count.
            n += in->GetOpcode() == GEN4_COMMONIL_OPCODE_IF_F;
        }
        return n;
    }
};
} // namespace

TEST(CGen5_75GeometryShaderDecomposerSync, TheHeaderCarriesTheStaticCountAndTakesTheHandle)
{
    struct SCase
    {
        bool passThrough;
        uint32_t handle;
        // The two expectations are read at different times: dword0 from the header register after
        // the run, dword1 from the message as it was sent.
        uint32_t dword0;
        uint32_t dword1;
    };
    // Dword 1 holds the count (a pass-through shader sends none: an empty mask); a handle
    // above 0x80000000 replaces dword 0 with its low 31 bits, 0x80000000 itself does not.
    const SCase cases[] = {
        {false, 0x80000007u, 7, 5},
        {false, 0x80000000u, 0xA0, 5},
        {false, 0x7FFFFFFFu, 0xA0, 5},
        {true, 0xFFFFFFFFu, 0x7FFFFFFF, 0xA1},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.passThrough << " " << c.handle);
        SSync f(false, true, false, c.passThrough);
        ASSERT_NE(f.s, nullptr);
        // The count is also set for the pass-through case, where it must not show up: dword 1 is
        // then sent as the 0xA1 already in the register.
        f.s->SetStaticPrimitives(5);
        // Dword i of the message starts as 0xA0 + i, taken from the first four lanes of two
        // registers. Distinct values show at once which dword was changed or swapped.
        f.e.SetRegister(gsreg::kURBMessageHeader, {0xA0, 0xA1, 0xA2, 0xA3, 0, 0, 0, 0});
        f.e.SetRegister(gsreg::kURBMessageHeader + 1, {0xA4, 0xA5, 0xA6, 0xA7, 0, 0, 0, 0});
        // The response must be set before Run(). Its values 11 to 14 are non-zero so that an index
        // move without stream output would be noticed: the index register must still read 0 at the
        // end.
        f.e.SetFFSyncResponse(c.handle, {11, 12, 13, 14});
        ASSERT_EQ(f.s->FFSync(f.List()), 1u);
        f.Run();
        ASSERT_EQ(f.e.FFSyncs().size(), 1u);
        const auto& sent = f.e.FFSyncs()[0];
        // The message still carries the old dword 0, even where the register ends up as 7, because
        // the handle is installed only after the response has come back.
        EXPECT_EQ(sent.header[0], 0xA0u);
        EXPECT_EQ(sent.header[1], c.dword1);
        for (unsigned int i = 2; i < 8; ++i)
        {
            EXPECT_EQ(sent.header[i], 0xA0u + i);
        }
        EXPECT_TRUE(sent.allocate);
        // With handle 0x80000007 the register ends as 7, and with 0xFFFFFFFF as 0x7FFFFFFF. For
        // 0x80000000 and 0x7FFFFFFF it keeps 0xA0.
        EXPECT_EQ(f.e.Lane(gsreg::kURBMessageHeader, 0), c.dword0);
        // No stream output: no index moves.
        EXPECT_EQ(f.e.Lane(gsreg::StreamVertexBufferIndex(0), 0), 0u);
        EXPECT_FALSE(f.s->GetNoAllocation());
    }
}

TEST(CGen5_75GeometryShaderDecomposerSync, TheCountsAreImmediatesOrComeFromTheCounter)
{
    // Strip of triangles: P = 3. The static count 5 gives 5 | 15 << 16; with flow control the
    // counter is moved and multiplied at run time (the product's low half, S(0,0), is used).
    for (const bool flow : {false, true})
    {
        SCOPED_TRACE(flow);
        SSync f(true, true, flow);
        ASSERT_NE(f.s, nullptr);
        f.s->SetStaticPrimitives(5);
        // The emitted list is inspected as it stands, without Run(), because this test is about
        // which instructions are chosen and not about their result.
        ASSERT_EQ(f.s->FFSync(f.List()), 1u);
        const auto cp = f.All<CGen4CPALUInstruction>();
        const auto gs = f.All<CGen4GSALUInstruction>();
        if (!flow)
        {
            // Exactly one such instruction means that no multiply is emitted: 5 * 3 = 15 was
            // worked out while the code was generated.
            ASSERT_EQ(cp.size(), 1u);
            EXPECT_EQ(cp[0]->GetOpcode(), GEN4_CPIL_OPCODE_MOV_I);
            EXPECT_EQ(cp[0]->GetRegDestination(0, 0), gsreg::kURBMessageHeader);
            // The mask 0x3 puts 5 into dwords 0 and 1. The OR below touches dword 0 only, giving
            // 0x000F0005 there, while dword 1 stays 5.
            EXPECT_EQ(cp[0]->GetRegDestinationWriteMask(0).m_value, 0x3u);
            EXPECT_EQ(cp[0]->GetImmSourceValue(0), 5u);
            // Only a lower bound, since the index moves checked further down belong to the same
            // instruction class.
            ASSERT_GE(gs.size(), 1u);
            EXPECT_EQ(gs[0]->GetOpcode(), GEN4_GSIL_OR_IMM);
            EXPECT_EQ(gs[0]->GetRegDestinationWriteMask(0).m_value, 0x1u);
            EXPECT_EQ(gs[0]->GetImmSourceValue(0), 15u << 16);
        }
        else
        {
            ASSERT_GE(gs.size(), 1u);
            EXPECT_EQ(gs[0]->GetOpcode(), GEN4_GSIL_MOV);
            // Although a static count of 5 was set, the run-time counter is the source here. Its x
            // lane is replicated into dwords 0 and 1.
            EXPECT_EQ(gs[0]->GetRegSource(0, 0), gsreg::kNumGeometryShaderPrimitives);
            EXPECT_EQ(gs[0]->GetRegSourceSwizzle(0).m_value, 0x00u);
            EXPECT_EQ(gs[0]->GetRegDestinationWriteMask(0).m_value, 0x3u);
            ASSERT_EQ(cp.size(), 2u);
            EXPECT_EQ(cp[0]->GetOpcode(), GEN4_CPIL_OPCODE_INTMUL_I);
            EXPECT_EQ(cp[0]->GetRegDestination(0, 0), gsreg::S(1, 0));
            EXPECT_EQ(cp[0]->GetRegDestination(1, 0), gsreg::S(0, 0));
            EXPECT_EQ(cp[0]->GetRegSource(0, 0), gsreg::kNumGeometryShaderPrimitives);
            // Multiplying by 3 << 16 scales and shifts in one step. A counter of 5 gives
            // 0x000F0000, the same bits the static path ORs in. The largest counter whose triple
            // fits the upper 16 bits is 21845.
            EXPECT_EQ(cp[0]->GetImmSourceValue(0), 3u << 16);
            EXPECT_EQ(cp[1]->GetOpcode(), GEN4_CPIL_OPCODE_OR);
            EXPECT_EQ(cp[1]->GetRegSource(1, 0), gsreg::S(0, 0));
            EXPECT_EQ(cp[1]->GetRegDestinationWriteMask(0).m_value, 0x1u);
        }
        // The message: header pair in, response pair back, nothing but allocate flagged.
        const CGen4GSURBInstruction* sync = f.Sync();
        ASSERT_NE(sync, nullptr);
        EXPECT_EQ(sync->GetOpcode(), GEN4_GSIL_FF_SYNC);
        EXPECT_EQ(sync->GetExecutionSize(), 8u);
        EXPECT_EQ(sync->GetRegSource(0, 1), gsreg::kURBMessageHeader + 1);
        EXPECT_EQ(sync->GetRegDestination(0, 0), gsreg::D(0, 0));
        EXPECT_EQ(sync->GetRegDestination(0, 1), gsreg::D(0, 1));
        EXPECT_EQ(sync->GetMessageLength(), 1u);
        // One expectation covers three flags, so a failure does not tell which of them was set.
        EXPECT_FALSE(sync->GetEndOfThread() || sync->GetComplete() || sync->GetUsed());
        EXPECT_TRUE(sync->GetAllocate());
        // Slots 0 and 3 are declared: index 0 from D(0,0).y, index 3 from D(0,1).x.
        std::vector<std::pair<unsigned int, unsigned int>> moves;
        for (const auto* in : gs)
        {
            // The copy of the primitive counter is also a mov of this class. It is left out by its
            // source so that only the index moves remain.
            if (in->GetOpcode() == GEN4_GSIL_MOV && in->GetRegSource(0, 0) != gsreg::kNumGeometryShaderPrimitives)
            {
                // Source register and swizzle are packed into one number, the swizzle in the low
                // byte. 0x55 replicates y and 0x00 replicates x.
                moves.emplace_back(in->GetRegDestination(0, 0),
                                   in->GetRegSource(0, 0) * 256 + in->GetRegSourceSwizzle(0).m_value);
            }
        }
        const std::vector<std::pair<unsigned int, unsigned int>> expected = {
            {gsreg::StreamVertexBufferIndex(0), gsreg::D(0, 0) * 256 + 0x55},
            {gsreg::StreamVertexBufferIndex(3), gsreg::D(0, 1) * 256 + 0x00},
        };
        // Comparing whole vectors also checks the order, slot 0 before slot 3, and that slots 1
        // and 2 get no move.
        EXPECT_EQ(moves, expected);
    }
}

TEST(CGen5_75GeometryShaderDecomposerSync, TheAllocateDecisionFollowsTheWorkarounds)
{
    struct SCase
    {
        bool streamOutput;
        bool raster;
        bool wa38;
        bool wa57;
        bool allocate;
    };
    // Without stream output, or with rasterization, the message allocates in these rows. With
    // stream output alone it allocates only when wa38 is on and wa57 is off: the last two rows
    // differ just in wa57, which turns true into false.
    const SCase cases[] = {
        {false, false, false, false, true}, {false, true, false, true, true},
        {true, true, false, true, true},    {true, false, false, false, false},
        {true, false, false, true, false},  {true, false, true, true, false},
        {true, false, true, false, true},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.streamOutput << c.raster << c.wa38 << c.wa57);
        SSync f(c.streamOutput, c.raster, false, false, c.wa38, c.wa57);
        ASSERT_NE(f.s, nullptr);
        ASSERT_EQ(f.s->FFSync(f.List()), 1u);
        // Sync() may be null, so this has to stop the test before the next line dereferences it.
        ASSERT_NE(f.Sync(), nullptr);
        EXPECT_EQ(f.Sync()->GetAllocate(), c.allocate);
        // Only an allocating message installs a returned handle.
        EXPECT_EQ(f.Ifs(), c.allocate ? 1u : 0u);
        // With stream output the no-allocation flag records the decision, for the epilog.
        EXPECT_EQ(f.s->GetNoAllocation(), c.streamOutput && !c.allocate);
    }
}

TEST(CGen5_75GeometryShaderDecomposerSync, ThePrologSetsUpBufferingAndTheCutSet)
{
    struct SCase
    {
        const char* name;
        bool flow;
        bool scratch;
    };
    for (const SCase& c : {SCase{"registers", false, false}, SCase{"run-time registers", true, false},
                           SCase{"scratch", false, true}, SCase{"run-time scratch", true, true}})
    {
        SCOPED_TRACE(c.name);
        SSync f(false, true, c.flow, false, false, false, c.scratch);
        ASSERT_NE(f.s, nullptr);
        // Everything starts at a value the prolog must clear (or leave, where it writes nothing).
        const std::vector<unsigned int> cleared = {
            gsreg::BitSet(0), gsreg::BitSet(7), gsreg::kNumGeometryShaderPrimitives,
            gsreg::kNumSOPrimsWritten, gsreg::OutputBufferedVertexHeaders(0),
            gsreg::OutputBufferedVertexHeaders(17), gsreg::OutputBufferedVertices(0),
            gsreg::OutputBufferedVertices(17), gsreg::kOutputBufferedVertexHeadersOffset,
            gsreg::kOutputBufferedVerticesOffset};
        for (unsigned int r : cleared)
        {
            // The value 9 in four lanes tells a register that was cleared from one that was never
            // written, which a start value of 0 could not do.
            f.e.SetRegister(r, {9, 9, 9, 9, 0, 0, 0, 0});
        }
        ASSERT_EQ(f.s->InitializeBufferingRegisters(f.List()), 1u);
        f.Run();
        // Looks at the first and the last of the four lanes, so a clear with too narrow a write
        // mask is caught.
        auto zero = [&](unsigned int r) { return f.e.Lane(r, 0) == 0 && f.e.Lane(r, 3) == 0; };
        // Comparing with the flag tests both directions: with flow control the register must be
        // cleared, and without it the 9s must still be there.
        EXPECT_EQ(zero(gsreg::BitSet(0)), c.flow);
        EXPECT_EQ(zero(gsreg::BitSet(7)), c.flow);
        EXPECT_EQ(zero(gsreg::kNumGeometryShaderPrimitives), c.flow);
        // Read as bytes from the lowest, the two lanes hold 1, 2, 4, 8 and then 0x10, 0x20, 0x40,
        // 0x80, so byte n has just bit n set. Without flow control nothing is written.
        EXPECT_EQ(f.e.Lane(gsreg::kBitPos, 0), c.flow ? 0x08040201u : 0u);
        EXPECT_EQ(f.e.Lane(gsreg::kBitPos, 1), c.flow ? 0x80402010u : 0u);
        EXPECT_TRUE(zero(gsreg::kNumSOPrimsWritten));
        // 6 vertices of 3 outputs: header slots 0-17 and vertex slots 0-17, in registers only.
        EXPECT_EQ(zero(gsreg::OutputBufferedVertexHeaders(0)), !c.scratch);
        EXPECT_EQ(zero(gsreg::OutputBufferedVertexHeaders(17)), !c.scratch);
        // Slot 17 is the last one, 6 * 3 - 1, so a clearing loop that stops one short fails here.
        EXPECT_EQ(zero(gsreg::OutputBufferedVertices(17)), !c.scratch);
        // The offsets are cleared only when both conditions meet: buffering in registers and a
        // position known only at run time. In the other three cases they keep their 9s.
        EXPECT_EQ(zero(gsreg::kOutputBufferedVertexHeadersOffset), !c.scratch && c.flow);
        EXPECT_EQ(zero(gsreg::kOutputBufferedVerticesOffset), !c.scratch && c.flow);
    }
}

TEST(CGen5_75GeometryShaderDecomposerSync, ThePostIncrementModeRule)
{
    struct SCase
    {
        bool passThrough;
        bool raster;
        bool streamOutput;
        bool on;
    };
    // The first row meets the three conditions: pass-through, no rasterization, stream output.
    // Each later row breaks exactly one of them, which is enough to turn the mode off.
    const SCase cases[] = {{true, false, true, true},
                           {true, true, true, false},
                           {false, false, true, false},
                           {true, false, false, false}};
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.passThrough << c.raster << c.streamOutput);
        SSync f(c.streamOutput, c.raster, false, c.passThrough);
        ASSERT_NE(f.s, nullptr);
        // The mode is decided before the geometry prolog runs, whatever that answers.
        f.s->AddProlog(f.List());
        EXPECT_EQ(f.s->GetSVBIPostIncrementMode(), c.on);
    }
}

TEST(CGen5_75GeometryShaderDecomposerSync, FailingAllocationsLeakNothing)
{
    for (const bool flow : {false, true})
    {
        SCOPED_TRACE(flow);
        gfxtest::ForEachAllocationFailure(
            [&](gfxtest::AllocFailurePoint& point)
            {
                // Stream output without rasterization and with wa38 alone is the case that still
                // allocates, so both the handle's installation and the index moves lie on the path
                // whose allocations fail. The fixture is built anew for each failure point.
                SSync f(true, false, flow, false, true, false);
                ASSERT_NE(f.s, nullptr);
                // Armed only after the fixture exists, so that a failure hits the emitting calls
                // and not the set-up.
                point.Arm();
                RETVAL result = f.s->FFSync(f.List());
                // Bit 0 marks success. A failed FFSync returns 8, which has that bit clear, so the
                // second call is skipped and the 8 survives to the check.
                if ((result & 1) != 0)
                {
                    result = f.s->InitializeBufferingRegisters(f.List());
                }
                // Disarm() tells whether the failure was actually triggered: then the result must
                // be 8, otherwise both calls must have succeeded with 1.
                EXPECT_EQ(result, point.Disarm() ? 8u : 1u);
            });
    }
}
