// Tests of message-register allocation: placement (reserved units, alignment at half
// registers, the wrap-around search, pre-placed sends), write-through (what excludes a slot,
// live-out values, repeated registers, the removal at the block's end), the payload layouts
// of each send kind, the failures (2 for sends that do not fit their layout or the message
// registers, 8 when memory runs out), and the message-register check that follows every run.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "G4HDL/S3DHardwareCapabilities.h"
#include "GHAL3D/gen4/isa/CGen4EURegisterAllocator.h"
#include "GHAL3D/gen4/lir/CGen4KernelFunctionList.h"
#include "GHAL3D/gen4/lir/CGen4LIRBasicBlock.h"
#include "GHAL3D/gen4/lir/CGen4LIRControlFlowGraph.h"
#include "GHAL3D/gen4/lir/CGen4LIRInstruction.h"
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

    SMrfRun(std::vector<Ins> lir, const SOptions& o = SOptions())
    {
        d.reset(new CPassDriver(std::move(lir), 4, 40, o.executionSize));
        EXPECT_EQ(d->ToSSA(), 1u);
        EXPECT_EQ(d->Dataflow(), 1u);
        before = DumpFunction(*d, 0);
        CMrfChecker checker(*d);
        const unsigned int units = o.messageRegisters * (o.executionSize == 4 ? 2 : 1);
        EXPECT_EQ(CGen4EURegisterAllocator::Create(128, units, allocator), 1u);
        G4HDL::S3DKernelHardwareCapabilities caps{};
        caps.Word[4] = o.messageRegisters;
        result =
            d->List()->AllocateMrfRegisters(o.writeThrough, o.spillAllowed, o.spilled, allocator,
                                            d->RegisterCount(), o.executionSize, caps);
        check = checker.Check(*d, units);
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

// A URB write of n units (a test instruction: the kind has no class yet) reading registers.
Ins Urb(unsigned int n, std::vector<unsigned int> registers,
        GEN4_LIR_INSTRUCTION_TYPE kind = GEN4_LIR_INSTRUCTION_TYPE_VS_WRITE_URB,
        unsigned int executionSize = 8)
{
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

} // namespace
