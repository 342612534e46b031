// Tests of message-register allocation: placement (reserved units, alignment at half
// registers, the wrap-around search, pre-placed sends), write-through (what excludes a slot,
// live-out values, repeated registers, the removal at the block's end), the payload layouts
// of each send kind, the failures (2 for sends that do not fit their layout or the message
// registers, 8 when memory runs out), and the message-register check that follows every run.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "G4HDL/S3DHardwareCapabilities.h"
#include "GHAL3D/gen4/isa/CGen4EURegisterAllocator.h"
#include "GHAL3D/gen4/lir/core/CGen4KernelFunctionList.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRBasicBlock.h"
#include "GHAL3D/gen4/lir/graph/CGen4LIRControlFlowGraph.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CSALUInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4PSWriteRTInstruction.h"
#include "GHAL3D/gen4/lir/instructions/Gen4CPILOpcode.h"
#include "GHAL3D/gen4/lir/instructions/Gen4CSILOpcode.h"
#include "GHAL3D/gen4/lir/instructions/Gen4StageILOpcode.h"
#include "support/AllocFailure.h"
#include "support/lir/LIRAnsweringInstruction.h"
#include "support/lir/LIRGraphBuilder.h"
#include "support/lir/LIRMrfChecker.h"
#include "support/lir/LIRPassDriver.h"
#include "support/lir/LIRPassPrograms.h"

using namespace GHAL3D;
using namespace lirtest;

namespace
{
struct SOptions
{
    unsigned int executionSize = 8;
    unsigned int messageRegisters = 16; // capability word 4
    bool writeThrough = true;
    bool spillAllowed = false;
    bool spilled = false;
};

// One main function in SSA form with its dataflow sets, allocated with the options, checked.
struct SMrfRun
{
    std::unique_ptr<CPassDriver> d;
    CGen4EURegisterAllocator* allocator = nullptr;
    RETVAL result = 0;
    std::string before, check;
    std::unique_ptr<CMrfChecker> checker; // made before the pass

    SMrfRun(std::vector<Ins> lir, const SOptions& o = SOptions(),
            const std::function<void(CGen4LIRInstruction&)>& prepare = nullptr)
    {
        d.reset(new CPassDriver(std::move(lir), 4, 40, o.executionSize));
        EXPECT_EQ(d->ToSSA(), 1u);
        EXPECT_EQ(d->Dataflow(), 1u);
        if (prepare)
        {
            for (CGen4LIRInstruction* in : Instructions())
            {
                prepare(*in);
            }
        }
        before = DumpFunction(*d, 0);
        checker.reset(new CMrfChecker(*d));
        const unsigned int units = o.messageRegisters * (o.executionSize == 4 ? 2 : 1);
        EXPECT_EQ(CGen4EURegisterAllocator::Create(128, units, allocator), 1u);
        G4HDL::S3DKernelHardwareCapabilities caps{};
        caps.Word[4] = o.messageRegisters;
        result =
            d->List()->AllocateMrfRegisters(o.writeThrough, o.spillAllowed, o.spilled, allocator,
                                            d->RegisterCount(), o.executionSize, caps);
        check = checker->Check(*d, units);
    }
    ~SMrfRun() { CGen4EURegisterAllocator::Delete(allocator); }

    // The instructions of the main function's blocks, in block and list order.
    std::vector<CGen4LIRInstruction*> Instructions() const
    {
        std::vector<CGen4LIRInstruction*> all;
        CGen4LIRControlFlowGraph* graph = d->Graph(0);
        for (unsigned int b = 0; b < graph->GetNumBasicBlocks(); ++b)
        {
            CGen4LIRBasicBlock::CInstructionList& list =
                graph->GetBasicBlock(b)->GetInstructionList();
            for (CGen4LIRBasicBlock::CIterator it = list.Begin(); it != list.End(); ++it)
            {
                all.push_back(*it);
            }
        }
        return all;
    }
    // The first unit of every send, in program order.
    std::vector<unsigned int> Firsts() const
    {
        std::vector<unsigned int> firsts;
        for (CGen4LIRInstruction* in : Instructions())
        {
            if (in->GetNumMrfRegSources() != 0)
            {
                firsts.push_back(in->GetSendPayloadFirstRegIndex());
            }
        }
        return firsts;
    }
};

Ins Sample(unsigned int opcode = GEN4_CPIL_OPCODE_SAMPLE_L)
{
    return Ins(GEN4_LIR_INSTRUCTION_TYPE_CP_SAMPLE, opcode, 8);
}

Ins CSAt(unsigned int opcode, unsigned int executionSize)
{
    return Ins(GEN4_LIR_INSTRUCTION_TYPE_CS_ALU, opcode, executionSize);
}

// A URB write of n units reading registers: the vertex URB write itself when the registers
// are its data and header (its need is their count), else a test instruction of the kind
// that answers the need n (a need the class never has, or a write without a header).
Ins Urb(unsigned int n, std::vector<unsigned int> registers,
        GEN4_LIR_INSTRUCTION_TYPE kind = GEN4_LIR_INSTRUCTION_TYPE_VS_WRITE_URB,
        unsigned int executionSize = 8)
{
    if (kind == GEN4_LIR_INSTRUCTION_TYPE_VS_WRITE_URB && !registers.empty() &&
        registers.size() == n)
    {
        Ins write(kind, GEN4_VSIL_OPCODE_WRITEURB, executionSize);
        for (unsigned int r : registers)
        {
            write.Src(R(r));
        }
        return write;
    }
    Ins urb =
        Ins(kind, 1, executionSize).Name("URB").Answers(CAnsweringInstruction::OUTPUT).MrfSrc(n);
    for (unsigned int r : registers)
    {
        urb.Src(R(r));
    }
    return urb;
}

// FADD r10 <- r0 + r1 feeds a sample's coordinate: the sample is placed after the reserved
// units, the FADD writes its result into the coordinate's unit (first + header 1), and both
// lose the general register.
TEST(CGen4LIRMrfAllocation, AProducerWritesThroughIntoItsSendsPayload)
{
    for (bool enabled : {true, false})
    {
        SOptions o;
        o.writeThrough = enabled;
        SMrfRun run({CP(GEN4_CPIL_OPCODE_FADD).Dst(R(10)).Src(R(0)).Src(R(1)),
                     Sample().Dst(R(20)).Src(R(10)).Src(R(0)), Out().Src(R(20))},
                    o);
        ASSERT_EQ(run.result, 1u);
        EXPECT_EQ(run.check, "");
        EXPECT_EQ(run.Firsts(), std::vector<unsigned int>({1}));
        if (enabled)
        {
            EXPECT_EQ(DumpFunction(*run.d, 0),
                      "entry B0, exit B0\n"
                      "B0 (fwd 1, bwd 1)\n"
                      "  FADD (8) - <- r0, r1 {MrfDst(m2)}\n"
                      "  SAMPLE_L (8) r5 <- -, r0 {MrfSrc(2), MrfRaw(0x1)}\n"
                      "  OUT (8) <- r5\n");
        }
        else
        {
            EXPECT_EQ(DumpFunction(*run.d, 0), run.before); // nothing marked or removed
        }
        EXPECT_EQ(run.allocator->GetMinMRFRegister(), 1u); // back to u after the block
    }
}

// What keeps a payload value in its general register: a later reader, a value live out of
// the block, a producer in another block, the same register in two slots.
TEST(CGen4LIRMrfAllocation, WriteThroughIsWithheldWhereTheValueIsNeededElsewhere)
{
    const struct
    {
        const char* what;
        std::vector<Ins> lir;
        std::vector<bool> through; // per FADD/FMUL producer, in program order
    } cases[] = {
        {"read later",
         {CP(GEN4_CPIL_OPCODE_FADD).Dst(R(10)).Src(R(0)).Src(R(1)),
          Sample().Dst(R(20)).Src(R(10)).Src(R(0)), Out().Src(R(20)).Src(R(10))},
         {false}},
        {"live out",
         {CP(GEN4_CPIL_OPCODE_FADD).Dst(R(10)).Src(R(0)).Src(R(1)),
          Sample().Dst(R(20)).Src(R(10)).Src(R(0)), Out().Src(R(20)), If(), Out().Src(R(10)),
          EndIf()},
         {false}},
        {"producer in another block",
         {CP(GEN4_CPIL_OPCODE_FADD).Dst(R(10)).Src(R(0)).Src(R(1)), If(),
          Sample().Dst(R(20)).Src(R(10)).Src(R(0)), Out().Src(R(20)), EndIf()},
         {false}},
        {"two slots",
         {CP(GEN4_CPIL_OPCODE_FADD).Dst(R(10)).Src(R(0)).Src(R(1)),
          CP(GEN4_CPIL_OPCODE_FMUL).Dst(R(11)).Src(R(0)).Src(R(1)),
          Sample(GEN4_CPIL_OPCODE_SAMPLE_G).Dst(R(20)).Src(R(11)).Src(R(10)).Src(R(10)).Src(R(0)),
          Out().Src(R(20))},
         {false, true}},
        {"read by an instruction between",
         {CP(GEN4_CPIL_OPCODE_FADD).Dst(R(10)).Src(R(0)).Src(R(1)),
          CP(GEN4_CPIL_OPCODE_FMUL).Dst(R(11)).Src(R(10)).Src(R(1)),
          Sample().Dst(R(20)).Src(R(10)).Src(R(0)), Out().Src(R(20)).Src(R(11))},
         {false, false}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        SMrfRun run(c.lir);
        ASSERT_EQ(run.result, 1u);
        EXPECT_EQ(run.check, "");
        std::vector<bool> through;
        for (CGen4LIRInstruction* in : run.Instructions())
        {
            if (in->GetLIRInstructionType() == GEN4_LIR_INSTRUCTION_TYPE_CP_ALU)
            {
                through.push_back(in->GetUseMrfAsDestination());
            }
            if (in->GetNumMrfRegSources() != 0)
            {
                EXPECT_NE(in->GetSendPayloadFirstRegIndex(), 0u); // placed all the same
            }
        }
        EXPECT_EQ(through, c.through) << DumpFunction(*run.d, 0);
    }
}

// What withholds write-through from a whole send: source swizzles and modifiers, and the
// kinds and opcodes whose messages cannot take a value written through.
TEST(CGen4LIRMrfAllocation, WriteThroughPermissionFollowsTheSendsKindAndModifiers)
{
    const auto fadd = CP(GEN4_CPIL_OPCODE_FADD).Dst(R(10)).Src(R(0)).Src(R(1));
    const auto fmov = CSAt(GEN4_CSIL_OPCODE_FMOV, 8).Dst(R(10)).Src(R(0));
    const auto fmov2 = CSAt(GEN4_CSIL_OPCODE_FMOV, 8).Dst(R(11)).Src(R(1));
    const struct
    {
        const char* what;
        std::vector<Ins> lir;
        bool through;
    } cases[] = {
        {"sample", {fadd, Sample().Dst(R(20)).Src(R(10)).Src(R(0)), Out().Src(R(20))}, true},
        {"swizzled source",
         {fadd, Sample().Dst(R(20)).Src(R(10).Swizzle("yxzw")).Src(R(0)), Out().Src(R(20))},
         false},
        {"negated address",
         {fadd, Sample().Dst(R(20)).Src(R(10)).Src(R(0)).Neg(0), Out().Src(R(20))},
         false},
        {"resource information",
         {fadd, Sample(GEN4_CPIL_OPCODE_RESINFO).Dst(R(20)).Src(R(10)).Src(R(0)), Out().Src(R(20))},
         false},
        {"channel-serial power",
         {fmov, fmov2, CSAt(GEN4_CSIL_OPCODE_FPOW, 8).Dst(R(20)).Src(R(10)).Src(R(11)),
          Out().Src(R(20))},
         true},
        {"channel-serial power of a negated operand",
         {fmov, fmov2, CSAt(GEN4_CSIL_OPCODE_FPOW, 8).Dst(R(20)).Src(R(10)).Src(R(11)).Neg(1),
          Out().Src(R(20))},
         false},
        {"channel-parallel logarithm",
         {fadd, CP(GEN4_CPIL_OPCODE_FLOG2).Dst(R(20)).Src(R(10)), Out().Src(R(20))},
         false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        SMrfRun run(c.lir);
        ASSERT_EQ(run.result, 1u);
        EXPECT_EQ(run.check, "");
        const std::vector<CGen4LIRInstruction*> all = run.Instructions();
        EXPECT_EQ(all[0]->GetUseMrfAsDestination(), c.through) << DumpFunction(*run.d, 0);
        for (CGen4LIRInstruction* in : all)
        {
            if (in->GetNumMrfRegSources() != 0)
            {
                EXPECT_EQ(in->GetSendPayloadFirstRegIndex(), 1u);
            }
        }
    }
}

TEST(CGen4LIRMrfAllocation, APrePlacedSendKeepsItsUnitAndMakesNoBindings)
{
    SMrfRun run(
        {CP(GEN4_CPIL_OPCODE_FADD).Dst(R(10)).Src(R(0)).Src(R(1)), Urb(3, {10, 0}).MrfSrc(3, 1)});
    ASSERT_EQ(run.result, 1u);
    EXPECT_EQ(run.Firsts(), std::vector<unsigned int>({1}));
    EXPECT_EQ(DumpFunction(*run.d, 0), run.before);
}

// Placement order: the walk meets sends from the block's end, so the last send is placed
// first. Sixteen units, one reserved (three while spilling may add spill messages).
TEST(CGen4LIRMrfAllocation, PlacementRespectsTheReservedUnitsAndWrapsAround)
{
    const struct
    {
        const char* what;
        unsigned int executionSize, messageRegisters;
        bool spillAllowed, spilled;
        std::vector<unsigned int> sizes;  // in program order
        std::vector<unsigned int> firsts; // in program order
    } cases[] = {
        // Walked: 3 at 1, 3 at 4, then 3 from 7 does not fit before 8: the lowest free unit.
        {"wrap around", 8, 8, false, false, {3, 3, 3}, {1, 4, 1}},
        {"reserve while spilling is possible", 8, 8, true, false, {2, 2, 2}, {3, 5, 3}},
        {"spill code already inserted", 8, 8, true, true, {2, 2, 2}, {5, 3, 1}},
        // Half registers: units 0 and 1 (or 0 to 5) reserved, every payload even.
        {"half registers", 4, 8, false, false, {3, 2, 3}, {8, 6, 2}},
        {"half registers while spilling is possible", 4, 8, true, false, {3, 3, 3}, {6, 10, 6}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<Ins> lir;
        for (unsigned int n : c.sizes)
        {
            lir.push_back(Urb(n, {0, 1}, GEN4_LIR_INSTRUCTION_TYPE_VS_WRITE_URB, c.executionSize));
        }
        SOptions o;
        o.executionSize = c.executionSize;
        o.messageRegisters = c.messageRegisters;
        o.writeThrough = false;
        o.spillAllowed = c.spillAllowed;
        o.spilled = c.spilled;
        SMrfRun run(lir, o);
        ASSERT_EQ(run.result, 1u);
        EXPECT_EQ(run.check, "");
        EXPECT_EQ(run.Firsts(), c.firsts);
    }
}

// The message-register destinations of every written-through producer, in program order
// ("m3,m7"), and the saturate marks of the channel-serial ones.
std::vector<std::string> ProducerUnits(const SMrfRun& run, std::vector<bool>* saturates = nullptr)
{
    std::vector<std::string> units;
    for (CGen4LIRInstruction* in : run.Instructions())
    {
        if (in->GetNumMrfRegSources() != 0 || in->IsOutputInstruction())
        {
            continue;
        }
        if (!in->GetUseMrfAsDestination())
        {
            units.push_back("-");
        }
        else
        {
            std::string text = "m" + std::to_string(in->GetRawMrfRegDestination(0));
            if (in->GetRawMrfRegDestination(1) != 0)
            {
                text += ",m" + std::to_string(in->GetRawMrfRegDestination(1));
            }
            units.push_back(text);
        }
        if (saturates != nullptr)
        {
            if (auto* alu = dynamic_cast<CGen4CSALUInstruction*>(in))
            {
                saturates->push_back(alu->GetDestinationSaturate(0));
            }
        }
    }
    return units;
}

// Render-target writes at sixteen channels (two registers per colour channel, header 2): half
// r of channel c at prefix p + c + 4r, the destination depth after the colour; the slot of
// the stencil and alpha value is never saturated, the colour slots are when the write
// saturates its colour. The write walked first (the plain one) leaves its colour slots'
// saturate marks behind, which the stencil slot of the second must not take over.
TEST(CGen4LIRMrfAllocation, RenderTargetWritesLayOutChannelsAndHalves)
{
    std::vector<Ins> lir;
    for (unsigned int r = 10; r < 20; r += 2)
    {
        lir.push_back(CSAt(GEN4_CSIL_OPCODE_FMOV, 16).Dst(R(r, 2)).Src(R(0, 2)));
    }
    lir.push_back(CSAt(GEN4_CSIL_OPCODE_FMOV, 8).Dst(R(20)).Src(R(0)));
    // Form 37: stencil and alpha, colour, destination depth. n = 3 + 8 + 2 = 13 at unit 1.
    lir.push_back(Ins(GEN4_LIR_INSTRUCTION_TYPE_PS_WRITE_RT, 37, 16)
                      .Size(2)
                      .Src(R(20))
                      .Src(R(10, 2))
                      .Src(R(12, 2))
                      .Src(R(14, 2))
                      .Src(R(16, 2))
                      .Src(R(18, 2))
                      .Src(R(0))
                      .Src(R(1)));
    for (unsigned int r = 30; r < 38; r += 2)
    {
        lir.push_back(CSAt(GEN4_CSIL_OPCODE_FMOV, 16).Dst(R(r, 2)).Src(R(2, 2)));
    }
    // Form 27: colour alone, n = 2 + 8 = 10; placed first, at unit 1 as well (nothing is
    // pending across the write walked next... its payload's bindings are popped by then).
    lir.push_back(Ins(GEN4_LIR_INSTRUCTION_TYPE_PS_WRITE_RT, GEN4_PSIL_WRITERT_COLOR, 16)
                      .Size(2)
                      .Src(R(30, 2))
                      .Src(R(32, 2))
                      .Src(R(34, 2))
                      .Src(R(36, 2))
                      .Src(R(0))
                      .Src(R(1)));
    SOptions o;
    o.executionSize = 16;
    o.messageRegisters = 32;
    SMrfRun run(lir, o,
                [](CGen4LIRInstruction& in)
                {
                    if (auto* rt = dynamic_cast<CGen4PSWriteRTInstruction*>(&in))
                    {
                        rt->SetColorSaturate(true);
                    }
                });
    ASSERT_EQ(run.result, 1u);
    EXPECT_EQ(run.check, "");
    const std::vector<unsigned int> firsts = run.Firsts();
    ASSERT_EQ(firsts.size(), 2u);
    EXPECT_EQ(firsts[1], 1u);
    const unsigned int a = firsts[0] + 2; // the first data unit of the stencil write
    const unsigned int b = firsts[1] + 2;
    auto m = [](unsigned int x, unsigned int y)
    { return "m" + std::to_string(x) + ",m" + std::to_string(y); };
    std::vector<bool> saturates;
    EXPECT_EQ(
        ProducerUnits(run, &saturates),
        std::vector<std::string>({m(a + 1, a + 5), m(a + 2, a + 6), m(a + 3, a + 7),
                                  m(a + 4, a + 8), m(a + 9, a + 10), "m" + std::to_string(a),
                                  m(b, b + 4), m(b + 1, b + 5), m(b + 2, b + 6), m(b + 3, b + 7)}));
    // Colour producers saturate (the write's colour saturate); the depth and the stencil
    // slot do not.
    EXPECT_EQ(saturates,
              std::vector<bool>({true, true, true, true, false, false, true, true, true, true}));
}

// Without colour, the depths follow a gap: 4 units at eight channels, 8 otherwise.
TEST(CGen4LIRMrfAllocation, RenderTargetWritesWithoutColourLeaveTheColourGap)
{
    for (unsigned int e : {8u, 16u})
    {
        SCOPED_TRACE(e);
        const unsigned int s = e == 8 ? 1 : 2;
        SOptions o;
        o.executionSize = e;
        o.messageRegisters = 32;
        // Form 26: source and destination depth.
        SMrfRun run({CSAt(GEN4_CSIL_OPCODE_FMOV, e).Dst(R(10, s)).Src(R(0, s)),
                     CSAt(GEN4_CSIL_OPCODE_FMOV, e).Dst(R(12, s)).Src(R(2, s)),
                     Ins(GEN4_LIR_INSTRUCTION_TYPE_PS_WRITE_RT, 26, e)
                         .Size(s)
                         .Src(R(10, s))
                         .Src(R(12, s))
                         .Src(R(0))
                         .Src(R(1))},
                    o);
        ASSERT_EQ(run.result, 1u);
        EXPECT_EQ(run.check, "");
        const unsigned int d = e == 8 ? 4 : 8, first = 1 + 2;
        if (e == 8)
        {
            EXPECT_EQ(ProducerUnits(run),
                      std::vector<std::string>(
                          {"m" + std::to_string(first + d), "m" + std::to_string(first + d + 1)}));
        }
        else
        {
            EXPECT_EQ(
                ProducerUnits(run),
                std::vector<std::string>(
                    {"m" + std::to_string(first + d) + ",m" + std::to_string(first + d + 1),
                     "m" + std::to_string(first + d + 2) + ",m" + std::to_string(first + d + 3)}));
        }
    }
}

// Extended math at sixteen channels: the two-register operands of a power interleave through
// {0, 2, 1, 3}; a single-register one keeps its slot. URB writes lay out all but their last
// source after the header; a channel-parallel sample's coordinate of one half register moves
// the later slots up by one at half registers.
TEST(CGen4LIRMrfAllocation, MathUrbAndSampleLayouts)
{
    {
        SMrfRun run({CSAt(GEN4_CSIL_OPCODE_FMOV, 16).Dst(R(10, 2)).Src(R(0, 2)),
                     CSAt(GEN4_CSIL_OPCODE_FMOV, 16).Dst(R(12, 2)).Src(R(2, 2)),
                     CSAt(GEN4_CSIL_OPCODE_FPOW, 16).Dst(R(20, 2)).Src(R(10, 2)).Src(R(12, 2)),
                     Out().Src(R(20, 2))});
        ASSERT_EQ(run.result, 1u);
        EXPECT_EQ(run.check, "");
        EXPECT_EQ(ProducerUnits(run), std::vector<std::string>({"m1,m3", "m2,m4"}));
    }
    {
        SMrfRun run({CP(GEN4_CPIL_OPCODE_FADD).Dst(R(10)).Src(R(0)).Src(R(1)),
                     CP(GEN4_CPIL_OPCODE_FADD).Dst(R(11)).Src(R(0)).Src(R(1)),
                     CP(GEN4_CPIL_OPCODE_FADD).Dst(R(12)).Src(R(0)).Src(R(1)),
                     Urb(4, {0, 10, 11, 12})});
        ASSERT_EQ(run.result, 1u);
        EXPECT_EQ(run.check, "");
        // Slots 1 and 2 at first + u + 1 and + 2; the last source (r12) is not laid out.
        EXPECT_EQ(ProducerUnits(run), std::vector<std::string>({"m3", "m4", "-"}));
    }
    {
        // Geometry (half registers): the sample of opcode 96 at unit 2, header u = 2; the
        // coordinate (one unit) at 4, then each later one-unit slot one further up, so the
        // payload takes 8 units rather than the 4 of its operands.
        SOptions o;
        o.executionSize = 4;
        SMrfRun run({CP(GEN4_CPIL_OPCODE_FADD, 4).Dst(R(10)).Src(R(0)).Src(R(1)),
                     CP(GEN4_CPIL_OPCODE_FADD, 4).Dst(R(11)).Src(R(0)).Src(R(1)),
                     CP(GEN4_CPIL_OPCODE_FADD, 4).Dst(R(12)).Src(R(0)).Src(R(1)),
                     Ins(GEN4_LIR_INSTRUCTION_TYPE_CP_SAMPLE, GEN4_CPIL_OPCODE_SAMPLE_G, 4)
                         .Dst(R(20))
                         .Src(R(10))
                         .Src(R(11))
                         .Src(R(12))
                         .Src(R(0))
                         .MrfSrc(8),
                     Out().Src(R(20))},
                    o);
        ASSERT_EQ(run.result, 1u);
        EXPECT_EQ(run.check, "");
        EXPECT_EQ(run.Firsts(), std::vector<unsigned int>({2}));
        EXPECT_EQ(ProducerUnits(run), std::vector<std::string>({"m4", "m6", "m8"}));
    }
}

// The geometry URB write itself (half registers): its data halves follow the header pair, in
// source order, each a unit of its own; the header pair is not laid out.
TEST(CGen4LIRMrfAllocation, AGeometryURBWriteLaysOutItsHalvesAfterTheHeader)
{
    SOptions o;
    o.executionSize = 4;
    SMrfRun run({CP(GEN4_CPIL_OPCODE_FADD, 4).Dst(R(10)).Src(R(0)).Src(R(1)),
                 CP(GEN4_CPIL_OPCODE_FADD, 4).Dst(R(11)).Src(R(0)).Src(R(1)),
                 CP(GEN4_CPIL_OPCODE_FADD, 4).Dst(R(12)).Src(R(0)).Src(R(1)),
                 Ins(GEN4_LIR_INSTRUCTION_TYPE_GS_URB, GEN4_GSIL_URB_WRITE, 8)
                     .Src(R(10))
                     .Src(R(11))
                     .Src(R(12))
                     .Src(R(2, 2))},
                o);
    ASSERT_EQ(run.result, 1u);
    EXPECT_EQ(run.check, "");
    const std::vector<unsigned int> firsts = run.Firsts();
    ASSERT_EQ(firsts.size(), 1u);
    const unsigned int f = firsts[0];
    EXPECT_EQ(ProducerUnits(run),
              std::vector<std::string>({"m" + std::to_string(f + 2), "m" + std::to_string(f + 3),
                                        "m" + std::to_string(f + 4)}));
}

// Channel-serial samples: slot j at j + c after the header (1), c from the opcode's row.
TEST(CGen4LIRMrfAllocation, ChannelSerialSamplesFollowTheOffsetTable)
{
    const struct
    {
        unsigned int opcode, executionSize;
        std::vector<std::string> units; // producers of the three operands
    } cases[] = {
        // c += 1 at every slot from 1 on: 0, 1 + 1, 2 + 2.
        {102, 8, {"m2", "m4", "m6"}},
        // No change at sixteen channels (two registers per operand).
        {102, 16, {"m2,m3", "m4,m5", "m6,m7"}},
        // c = 2 at slot 1: 0, 1 + 2, 2 + 2.
        {121, 8, {"m2", "m5", "m6"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.opcode);
        SCOPED_TRACE(c.executionSize);
        const unsigned int s = c.executionSize / 8;
        Ins sample = Ins(GEN4_LIR_INSTRUCTION_TYPE_CS_SAMPLE, c.opcode, c.executionSize)
                         .Dst(R(30, 4 * (c.opcode == 102 ? 2 : s)))
                         .Src(R(10, s))
                         .Src(R(12, s))
                         .Src(R(14, s))
                         .Src(R(0));
        if (c.opcode == 102)
        {
            sample.Imm(0u);
        }
        SOptions o;
        o.executionSize = c.executionSize;
        SMrfRun run({CSAt(GEN4_CSIL_OPCODE_FMOV, c.executionSize).Dst(R(10, s)).Src(R(0, s)),
                     CSAt(GEN4_CSIL_OPCODE_FMOV, c.executionSize).Dst(R(12, s)).Src(R(0, s)),
                     CSAt(GEN4_CSIL_OPCODE_FMOV, c.executionSize).Dst(R(14, s)).Src(R(0, s)),
                     sample, Out().Src(R(30, 4 * (c.opcode == 102 ? 2 : s)))},
                    o);
        ASSERT_EQ(run.result, 1u);
        EXPECT_EQ(run.check, "");
        EXPECT_EQ(run.Firsts(), std::vector<unsigned int>({1}));
        EXPECT_EQ(ProducerUnits(run), c.units);
    }
}

// Pending bindings hold units: when no run of free units is long enough, even from the lowest
// free unit, every binding is dropped and the payload taken from the allocator's minimum.
TEST(CGen4LIRMrfAllocation, WrapAroundFallsBackToTheMinimumWhenBindingsLeaveNoRoom)
{
    const struct
    {
        unsigned int messageRegisters;
        std::vector<unsigned int> firsts;
        std::vector<std::string> producers;
    } cases[] = {
        // Walked: the last write at 1 (r11 bound at 2), the middle one at 3 (r10 bound at 4);
        // four units from 5 fit below 9.
        {9, {5, 3, 1}, {"m4", "m2"}},
        // Below 8 they do not, nor anywhere else between the units 2 and 4 held.
        {8, {1, 3, 1}, {"-", "-"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.messageRegisters);
        SOptions o;
        o.messageRegisters = c.messageRegisters;
        SMrfRun run({CP(GEN4_CPIL_OPCODE_FADD).Dst(R(10)).Src(R(0)).Src(R(1)),
                     CP(GEN4_CPIL_OPCODE_FADD).Dst(R(11)).Src(R(0)).Src(R(1)), Urb(4, {0, 1}),
                     Urb(2, {10, 0}), Urb(2, {11, 0})},
                    o);
        ASSERT_EQ(run.result, 1u);
        EXPECT_EQ(run.check, "");
        EXPECT_EQ(run.Firsts(), c.firsts);
        EXPECT_EQ(ProducerUnits(run), c.producers);
    }
}

// Sends the layouts or the message registers cannot hold fail with 2; the walk of the block
// stops there, the bindings are still dropped and the allocator's minimum restored, but
// nothing is removed.
TEST(CGen4LIRMrfAllocation, SendsThatDoNotFitFail)
{
    const struct
    {
        const char* what;
        std::vector<Ins> lir;
        unsigned int messageRegisters;
        RETVAL result;
        std::vector<unsigned int> firsts;
    } cases[] = {
        // 8 units reserved 3 while spilling is possible: K = 5. Six units fit from unit 1.
        {"larger than the capacity but fits", {Urb(6, {0, 1})}, 8, 1, {1}},
        {"runs past the last unit", {Urb(8, {0, 1})}, 8, 2, {0}},
        {"URB write without a data source", {Urb(2, {})}, 16, 2, {0}},
        {"a sample of no known opcode",
         {Ins(GEN4_LIR_INSTRUCTION_TYPE_CP_SAMPLE, 97, 8).Generic().Dst(R(20)).Src(R(0)).MrfSrc(2),
          Out().Src(R(20))},
         16,
         2,
         {0}},
        {"interleaved operands beyond four slots",
         {CSAt(GEN4_CSIL_OPCODE_FPOW, 16).Dst(R(20, 4)).Src(R(10, 4)).Src(R(14, 4)),
          Out().Src(R(20, 4))},
         16,
         2,
         {0}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        SOptions o;
        o.messageRegisters = c.messageRegisters;
        o.spillAllowed = true;
        SMrfRun run(c.lir, o);
        EXPECT_EQ(run.result, c.result);
        EXPECT_EQ(run.Firsts(), c.firsts);
        EXPECT_EQ(run.allocator->GetMinMRFRegister(), 1u);
    }
    // A failing send above a written-through pair: the marks stay, the operands too.
    SMrfRun run({Urb(2, {}), CP(GEN4_CPIL_OPCODE_FADD).Dst(R(10)).Src(R(0)).Src(R(1)),
                 Sample().Dst(R(20)).Src(R(10)).Src(R(0)), Out().Src(R(20))});
    EXPECT_EQ(run.result, 2u);
    EXPECT_EQ(DumpFunction(*run.d, 0), "entry B0, exit B0\n"
                                       "B0 (fwd 1, bwd 1)\n"
                                       "  URB (8) {MrfSrc(2)}\n"
                                       "  FADD (8) r4 <- r0, r1 {MrfDst(m2)}\n"
                                       "  SAMPLE_L (8) r5 <- r4, r0 {MrfSrc(2), MrfRaw(0x1)}\n"
                                       "  OUT (8) <- r5\n");
}

TEST(CGen4LIRMrfAllocation, TheCheckCatchesOverlappingAndOverlongPayloads)
{
    SMrfRun run({CP(GEN4_CPIL_OPCODE_FADD).Dst(R(10)).Src(R(0)).Src(R(1)),
                 CP(GEN4_CPIL_OPCODE_FADD).Dst(R(11)).Src(R(0)).Src(R(1)),
                 Sample().Dst(R(20)).Src(R(10)).Src(R(0)), Sample().Dst(R(21)).Src(R(11)).Src(R(0)),
                 Out().Src(R(20)).Src(R(21))});
    ASSERT_EQ(run.result, 1u);
    EXPECT_EQ(run.check, "");
    std::vector<CGen4LIRInstruction*> sends;
    for (CGen4LIRInstruction* in : run.Instructions())
    {
        if (in->GetNumMrfRegSources() != 0)
        {
            sends.push_back(in);
        }
    }
    ASSERT_EQ(sends.size(), 2u);
    const CMrfChecker& checker = *run.checker;
    // The second sample's payload is live from the second FADD, which runs before the first
    // sample: the two may not share units.
    const unsigned int first = sends[0]->GetSendPayloadFirstRegIndex();
    const unsigned int second = sends[1]->GetSendPayloadFirstRegIndex();
    sends[1]->SetMrfRegDestination(0, first);
    EXPECT_NE(checker.Check(*run.d, 16).find("overlaps that of instruction 2"), std::string::npos)
        << checker.Check(*run.d, 16);
    sends[1]->SetMrfRegDestination(0, 15);
    EXPECT_NE(checker.Check(*run.d, 16).find("reaches unit 16"), std::string::npos);
    sends[1]->SetMrfRegDestination(0, second);
    EXPECT_EQ(checker.Check(*run.d, 16), "");
}

TEST(CGen4LIRMrfAllocation, FailsCleanlyWhenMemoryRunsOut)
{
    const std::vector<Ins> lir = {CP(GEN4_CPIL_OPCODE_FADD).Dst(R(10)).Src(R(0)).Src(R(1)),
                                  Sample().Dst(R(20)).Src(R(10)).Src(R(0)), If(), Out().Src(R(20)),
                                  EndIf()};
    const std::string done = DumpFunction(*SMrfRun(lir).d, 0);
    unsigned int answeredEight = 0;
    const uint64_t failures = gfxtest::ForEachAllocationFailure(
        [&](gfxtest::AllocFailurePoint& p)
        {
            CPassDriver d(lir, 4, 40);
            ASSERT_EQ(d.ToSSA(), 1u);
            ASSERT_EQ(d.Dataflow(), 1u);
            CGen4EURegisterAllocator* allocator = nullptr;
            ASSERT_EQ(CGen4EURegisterAllocator::Create(128, 16, allocator), 1u);
            G4HDL::S3DKernelHardwareCapabilities caps{};
            caps.Word[4] = 16;
            p.Arm();
            const RETVAL result = d.List()->AllocateMrfRegisters(true, false, false, allocator,
                                                                 d.RegisterCount(), 8, caps);
            const bool fired = p.Disarm();
            if (result == 1)
            {
                // Done in full (a failure an array's free-index queue does without).
                EXPECT_EQ(DumpFunction(d, 0), done) << "at allocation " << p.Step();
            }
            else
            {
                EXPECT_TRUE(fired);
                EXPECT_EQ(result, 8u) << "at allocation " << p.Step();
                ++answeredEight;
            }
            CGen4EURegisterAllocator::Delete(allocator);
        });
    EXPECT_GT(failures, 0u);
    EXPECT_GT(answeredEight, 0u);
}
} // namespace
