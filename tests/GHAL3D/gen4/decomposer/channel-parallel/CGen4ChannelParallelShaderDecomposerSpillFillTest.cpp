// Tests of the spill and fill hooks of the channel-parallel decomposer: the operands of the
// scratch write and read (as LIR text), the header and payload register of vertex and
// geometry code, the spill/fill count a fill records, the place the new instruction takes in
// the block order, the running-channel forms of divergent blocks, the hooks reached through
// the owner, every allocation failure, a spill and fill that keep two values across their
// overwrite, run on the LIR evaluator, and vertex code spilled by the whole back end whose
// fills in an else arm keep what the then arm wrote.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "G4HDL/S3DHardwareCapabilities.h"
#include "GHAL3D/gen4/decomposer/channel-parallel/CGen4ChannelParallelShaderDecomposer.h"
#include "GHAL3D/gen4/isa/CGen4EURegisterAllocator.h"
#include "GHAL3D/gen4/lir/core/CGen4KernelFunctionList.h"
#include "GHAL3D/gen4/lir/core/CGen4ShaderSymbolTable.h"
#include "GHAL3D/gen4/lir/regalloc/Gen4SpillForms.h"
#include "support/AllocFailure.h"
#include "support/lir/LIRBuilder.h"
#include "support/lir/LIRControlFamilies.h"
#include "support/lir/LIRDump.h"
#include "support/lir/LIREvaluator.h"
#include "support/lir/LIRGraphBuilder.h"
#include "support/lir/LIRPassDriver.h"
#include "support/lir/LIRPassPrograms.h"
#include "support/lir/StageOwnerDecomposer.h"

using namespace GHAL3D;
using lirtest::CStageOwnerDecomposer;

namespace
{
typedef CGen4ChannelParallelShaderDecomposer CP;
typedef CGen4ShaderDecomposer::CInstructionOrder Order;

// A channel-parallel decomposer of a vertex (execution size 8, register size 1) or geometry
// (4, 2) shader whose header is at r2, owned by a stage stand-in that counts from k.
struct Hooks
{
    CGen4ChannelParallelShaderSymbolTable* table = nullptr;
    CStageOwnerDecomposer owner;
    CP* cp = nullptr;
    lirtest::LIRList list;
    Order order;

    explicit Hooks(unsigned int executionSize = 8, unsigned int k = 0) : owner(executionSize)
    {
        const unsigned int regSize = executionSize == 4 ? 2 : 1;
        EXPECT_EQ(
            CompleteCreate(new CGen4ChannelParallelShaderSymbolTable(regSize, 4, 4, 4, 0), table),
            1u);
        if (table != nullptr)
        {
            table->SetPayloadR0(2);
        }
        owner.Counters(0, 0, k);
        EXPECT_EQ(CP::Create(nullptr, lirtest::DefaultPlatform(), executionSize, &owner, table, cp),
                  1u);
        owner.PassSpillsTo(cp);
        // The block being rewritten: two labels of the list.
        list.Add(lirtest::Label(1));
        list.Add(lirtest::Label(2));
        order.Add(order.End(), list[0]);
        order.Add(order.End(), list[1]);
    }
    ~Hooks()
    {
        CP::Delete(cp);
        CGen4ChannelParallelShaderSymbolTable::Delete(table);
    }
    Hooks(const Hooks&) = delete;
    Hooks& operator=(const Hooks&) = delete;

    // The iterator at element i of the order.
    Order::CIterator At(unsigned int i)
    {
        Order::CIterator it = order.Begin();
        while (i-- != 0)
        {
            ++it;
        }
        return it;
    }
    std::vector<std::string> OrderText()
    {
        std::vector<std::string> text;
        for (Order::CIterator it = order.Begin(); it != order.End(); ++it)
        {
            text.push_back(lirtest::DumpInstruction(**it));
        }
        return text;
    }
};

SGen4LIRInstructionFlags NoMask()
{
    SGen4LIRInstructionFlags flags = g_cInitGen4LIRInstructionFlags;
    flags.SetNoMask(true);
    return flags;
}
} // namespace

TEST(CGen4ChannelParallelShaderDecomposerSpillFill, SpillWritesTheRegistersBeforeThePosition)
{
    struct Case
    {
        unsigned int executionSize;
        const char* spill;
    } const cases[] = {
        {8, "WRITEBLOCKSCRATCHREG_SPILL_I (8) <- r2, r[20,21,22], #0x5 {NoMask, Payload(m1), "
            "MrfSrc(2)}"},
        {4, "WRITEBLOCKSCRATCHREG_SPILL_I (4) <- r[2,3], r[20,21,22], #0x5 {NoMask, Payload(m2), "
            "MrfSrc(2)}"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.executionSize);
        Hooks h(c.executionSize, 3);
        ASSERT_NE(h.cp, nullptr);
        Order::CIterator position = h.At(1);
        EXPECT_EQ(h.owner.InsertRegSpill(NoMask(), h.list.get(), position, h.order, 20, 3, 5), 1u);
        // Appended to the list, which owns it, and placed directly before the second label,
        // which the position still designates.
        ASSERT_EQ(h.list.size(), 3u);
        EXPECT_EQ(lirtest::DumpInstruction(*h.list[2]), c.spill);
        EXPECT_EQ(h.order.GetCount(), 3u);
        EXPECT_EQ(h.OrderText(),
                  (std::vector<std::string>{"LABEL (0) <- #0x1", c.spill, "LABEL (0) <- #0x2"}));
        EXPECT_EQ(*position, h.list[1]);
        EXPECT_EQ(h.owner.GetNumSpillFillScratchSpaceReadWrites(), 4u);
    }
}

TEST(CGen4ChannelParallelShaderDecomposerSpillFill, DivergentBlocksMoveOnlyTheRunningChannels)
{
    // Where channels may be off, the spill is a scattered write whose offsets operand is the
    // data itself, without NoMask, and the fill the scattered fill, at every execution size;
    // four-channel code writes each half register with its own (one register per operand).
    struct Case
    {
        unsigned int executionSize;
        std::vector<std::string> spills;
        const char* fill;
    } const cases[] = {
        {16,
         {"WRITESCATTEREDSCRATCHREG (16) <- r2, r[20,21], r[20,21], #0x5 {MrfSrc(5)}"},
         "READSCATTEREDSCRATCHREG_FILL_I (16) r[30,31] <- r2, #0x5 {NoMask, Payload(m1), "
         "SpillFill(2), MrfSrc(3)}"},
        {8,
         {"WRITESCATTEREDSCRATCHREG (8) <- r2, r20, r20, #0x5 {MrfSrc(3)}"},
         "READSCATTEREDSCRATCHREG_FILL_I (8) r30 <- r2, #0x5 {NoMask, Payload(m1), "
         "SpillFill(2), MrfSrc(2)}"},
        {4,
         {"WRITESCATTEREDSCRATCHREG (4) <- r[2,3], r20, r20, #0x5 {MrfSrc(6)}",
          "WRITESCATTEREDSCRATCHREG (4) <- r[2,3], r21, r21, #0x6 {MrfSrc(6)}"},
         "READSCATTEREDSCRATCHREG_FILL_I (4) r[30,31] <- r[2,3], #0x5 {NoMask, Payload(m2), "
         "SpillFill(3), MrfSrc(4)}"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.executionSize);
        Hooks h(c.executionSize, 0);
        ASSERT_NE(h.cp, nullptr);
        const unsigned int n = c.executionSize == 8 ? 1 : 2;
        Order::CIterator position = h.At(1);
        EXPECT_EQ(h.owner.InsertRegSpill(NoMask(), h.list.get(), position, h.order, 20, n, 5, true),
                  1u);
        EXPECT_EQ(h.owner.InsertRegFill(NoMask(), h.list.get(), position, h.order, 30, n, 5, false),
                  1u);
        const size_t spills = c.spills.size();
        ASSERT_EQ(h.list.size(), 3u + spills);
        for (size_t k = 0; k < spills; ++k)
        {
            EXPECT_EQ(lirtest::DumpInstruction(*h.list[2 + k]), c.spills[k]);
            EXPECT_TRUE(IsRunningChannelSpill(*h.list[2 + k]));
        }
        EXPECT_EQ(lirtest::DumpInstruction(*h.list[2 + spills]), c.fill);
    }
}

TEST(CGen4ChannelParallelShaderDecomposerSpillFill, FillsReadTheRegistersAndRecordTheCount)
{
    Hooks h(8, 6);
    ASSERT_NE(h.cp, nullptr);
    Order::CIterator position = h.At(0);
    EXPECT_EQ(h.cp->InsertRegFill(g_cInitGen4LIRInstructionFlags, h.list.get(), position, h.order,
                                  30, 2, 9, true),
              1u);
    Order::CIterator end = h.order.End();
    EXPECT_EQ(h.cp->InsertRegFill(NoMask(), h.list.get(), end, h.order, 12, 1, 0, true), 1u);
    const std::vector<std::string> order = {
        "READBLOCKSCRATCHREG_FILL_I (8) r[30,31] <- r2, #0x9 {Payload(m1), SpillFill(7), "
        "MrfSrc(1)}",
        "LABEL (0) <- #0x1",
        "LABEL (0) <- #0x2",
        "READBLOCKSCRATCHREG_FILL_I (8) r12 <- r2, #0x0 {NoMask, Payload(m1), SpillFill(8), "
        "MrfSrc(1)}",
    };
    EXPECT_EQ(h.OrderText(), order);
    EXPECT_EQ(*position, h.list[0]);
    EXPECT_EQ(h.owner.GetNumSpillFillScratchSpaceReadWrites(), 8u);

    // In geometry code the header is the two halves of r2 and the payload starts at m2.
    Hooks g(4, 0);
    ASSERT_NE(g.cp, nullptr);
    Order::CIterator first = g.At(0);
    EXPECT_EQ(g.cp->InsertRegFill(g_cInitGen4LIRInstructionFlags, g.list.get(), first, g.order, 8,
                                  4, 1, false),
              1u);
    EXPECT_EQ(lirtest::DumpInstruction(*g.list[2]),
              "READSCATTEREDSCRATCHREG_FILL_I (4) r[8,9,10,11] <- r[2,3], #0x1 {Payload(m2), "
              "SpillFill(1), MrfSrc(4)}");
}

TEST(CGen4ChannelParallelShaderDecomposerSpillFill, WithoutAListNothingIsMade)
{
    Hooks h;
    ASSERT_NE(h.cp, nullptr);
    Order::CIterator position = h.At(0);
    EXPECT_EQ(h.cp->InsertRegSpill(NoMask(), nullptr, position, h.order, 20, 1, 0), 2u);
    EXPECT_EQ(h.cp->InsertRegFill(NoMask(), nullptr, position, h.order, 20, 1, 0, false), 2u);
    EXPECT_EQ(h.order.GetCount(), 2u);
}

TEST(CGen4ChannelParallelShaderDecomposerSpillFill, EveryAllocationFailureIsReportedWithoutALeak)
{
    for (bool spill : {true, false})
    {
        SCOPED_TRACE(spill ? "spill" : "fill");
        bool nodeFailed = false;
        gfxtest::ForEachAllocationFailure(
            [&](gfxtest::AllocFailurePoint& p)
            {
                Hooks h(8, 2);
                ASSERT_NE(h.cp, nullptr);
                // A pool node would hide the node allocation: the order has none idle.
                ASSERT_EQ(h.order.GetPoolCount(), 0u);
                Order::CIterator position = h.At(1);
                p.Arm();
                const RETVAL result = spill ? h.cp->InsertRegSpill(NoMask(), h.list.get(), position,
                                                                   h.order, 20, 2, 4)
                                            : h.cp->InsertRegFill(NoMask(), h.list.get(), position,
                                                                  h.order, 20, 2, 4, false);
                const bool failed = p.Disarm();
                // The access is counted whatever happens.
                EXPECT_EQ(h.owner.GetNumSpillFillScratchSpaceReadWrites(), 3u);
                EXPECT_EQ(*position, h.list[1]);
                if (!failed)
                {
                    EXPECT_EQ(result, 1u);
                    EXPECT_EQ(h.order.GetCount(), 3u);
                    EXPECT_EQ(h.list.size(), 3u);
                    return;
                }
                // Never a silent loss: 8, and the order unchanged. The instruction is either gone
                // (its creation or append failed, which releases it) or left to the list.
                EXPECT_EQ(result, 8u);
                EXPECT_EQ(h.order.GetCount(), 2u);
                EXPECT_EQ(h.OrderText(),
                          (std::vector<std::string>{"LABEL (0) <- #0x1", "LABEL (0) <- #0x2"}));
                nodeFailed = nodeFailed || h.list.size() == 3;
            });
        // The last allocation is the order's node: its failure was among the steps.
        EXPECT_TRUE(nodeFailed);
    }
}

TEST(CGen4ChannelParallelShaderDecomposerSpillFill, AFillGivesBackWhatTheSpillSaved)
{
    // r20 and r21 are overwritten between their definitions and their use; the spill before
    // the overwrite and the fill before the use keep their values.
    lirtest::BuiltGraph b{
        lirtest::CP(GEN4_CPIL_OPCODE_MOV_I).Dst(lirtest::R(20)).Imm(0x11u),
        lirtest::CP(GEN4_CPIL_OPCODE_MOV_I).Dst(lirtest::R(21)).Imm(0x22u),
        lirtest::CP(GEN4_CPIL_OPCODE_MOV_I).Dst(lirtest::R(20)).Imm(0u),
        lirtest::CP(GEN4_CPIL_OPCODE_MOV_I).Dst(lirtest::R(21)).Imm(0u),
        lirtest::Out().Src(lirtest::R(20)).Src(lirtest::R(21)),
    };
    ASSERT_EQ(b.result, 1u);
    Hooks h;
    ASSERT_NE(h.cp, nullptr);
    // The block that holds the program, and the places before the overwrite and the output.
    Order* block = nullptr;
    Order::CIterator overwrite;
    Order::CIterator output;
    for (unsigned int i = 0; i < b.graph->GetNumBasicBlocks(); ++i)
    {
        Order& list = b.graph->GetBasicBlock(i)->GetInstructionList();
        for (Order::CIterator it = list.Begin(); it != list.End(); ++it)
        {
            if (*it == b.list[2])
            {
                block = &list;
                overwrite = it;
            }
            if (*it == b.list[4])
            {
                output = it;
            }
        }
    }
    ASSERT_NE(block, nullptr);
    ASSERT_EQ(h.cp->InsertRegSpill(NoMask(), b.list.get(), overwrite, *block, 20, 2, 4), 1u);
    ASSERT_EQ(h.cp->InsertRegFill(NoMask(), b.list.get(), output, *block, 20, 2, 4, false), 1u);

    lirtest::CLIREvaluator e(8);
    e.SetExecutionMask(0x3F);
    ASSERT_TRUE(e.Run(*b.graph)) << e.Error();
    ASSERT_EQ(e.Outputs().size(), 1u);
    EXPECT_EQ(e.OutputText(), "OUT 0x3F: [0x11 0x11 0x11 0x11 0x11 0x11 0x0 0x0], "
                              "[0x22 0x22 0x22 0x22 0x22 0x22 0x0 0x0]\n");
}

namespace
{
// n values made before an if/else on a flag of some lanes of each vertex and read only in the
// else arm, where each gives the value of a result that the then arm makes from the payload;
// the results are read after the join.
std::vector<lirtest::Ins> ElseReadsValuesMadeBefore(unsigned int n)
{
    using namespace lirtest;
    std::vector<Ins> lir;
    for (unsigned int i = 0; i < n; ++i)
    {
        lir.push_back(lirtest::CP(GEN4_CPIL_OPCODE_ADD_I).Dst(R(10 + i)).Src(R(i % 4)).Imm(10 + i));
    }
    lir.push_back(
        CPCmp(GEN4_CPIL_OPCODE_ICMP_I, SHADER_COMPARISON_NE).FlagDst(F(30)).Src(R(2)).Imm(0u));
    lir.push_back(FlowF(GEN4_COMMONIL_OPCODE_IF_F, 30, "xyzw", 8));
    for (unsigned int i = 0; i < n; ++i)
    {
        lir.push_back(lirtest::CP(GEN4_CPIL_OPCODE_ADD_I).Dst(R(20 + i)).Src(R(3)).Imm(50 + i));
    }
    lir.push_back(Flow(GEN4_COMMONIL_OPCODE_ELSE));
    for (unsigned int i = 0; i < n; ++i)
    {
        lir.push_back(lirtest::CP(GEN4_CPIL_OPCODE_ADD_I).Dst(R(20 + i)).Src(R(10 + i)).Imm(100));
    }
    lir.push_back(Flow(GEN4_COMMONIL_OPCODE_ENDIF));
    for (unsigned int i = 0; i < n; ++i)
    {
        lir.push_back(Out().Src(R(20 + i)));
    }
    return lir;
}
} // namespace

// Vertex code through the whole back end with these hooks, at budgets that make it spill. In
// the else arm a result is not live before its definition there, so the register a fill takes
// may be the one that holds the result's channels the then arm wrote (they meet at the join);
// a block read there would write every channel of it and lose them. The fill of a block that
// may run with channels off moves the running channels only, and every budget keeps the
// program's meaning.
TEST(CGen4ChannelParallelShaderDecomposerSpillFill, FillsInAnElseArmKeepTheThenArmsChannels)
{
    unsigned int spilledCompiles = 0;
    for (const unsigned int n : {3u, 4u, 6u})
    {
        const lirtest::SPassProgram program{
            "else reads values made before", {{0, ElseReadsValuesMadeBefore(n)}}, {}, 8};
        const std::string meaning = lirtest::Meaning(*lirtest::MakeDriver(program));
        for (unsigned int extra = 1; extra <= 4; ++extra)
        {
            const unsigned int budget = program.payload + extra;
            SCOPED_TRACE(std::to_string(n) + " values, budget " + std::to_string(budget));
            std::unique_ptr<lirtest::CPassDriver> d = lirtest::MakeDriver(program);
            lirtest::SSpillHooks hooks(8);
            CGen4EURegisterAllocator* allocator = nullptr;
            ASSERT_EQ(CGen4EURegisterAllocator::Create(128, 16, allocator), 1u);
            G4HDL::S3DKernelHardwareCapabilities caps{};
            caps.Word[4] = 16;
            bool spilled = false;
            unsigned int registers = 0;
            unsigned int flags = 0;
            const RETVAL result = d->List()->VirtualRegistersToRegisters(
                allocator, true, &hooks.owner, d->Symbols(), caps, budget, 1, 2, spilled, registers,
                flags);
            CGen4EURegisterAllocator::Delete(allocator);
            ASSERT_EQ(result, 1u);
            spilledCompiles += spilled ? 1 : 0;
            EXPECT_EQ(lirtest::Meaning(*d), meaning) << lirtest::DumpFunction(*d, 0);
        }
    }
    EXPECT_GE(spilledCompiles, 8u);
}
