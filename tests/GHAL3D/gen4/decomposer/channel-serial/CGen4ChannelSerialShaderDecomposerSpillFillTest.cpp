// Tests of the spill and fill hooks of the channel-serial decomposer: the operands of the
// block write and of the scattered or block read (as LIR text), the pass-0 header, the count
// each call raises and a fill records, the place the new instruction takes in the block order,
// and every allocation failure.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/decomposer/channel-serial/CGen4ChannelSerialShaderDecomposer.h"
#include "support/AllocFailure.h"
#include "support/lir/LIRBuilder.h"
#include "support/lir/LIRControlFamilies.h"
#include "support/lir/LIRDump.h"
#include "support/lir/StageOwnerDecomposer.h"
#include "support/lir/StageSymbolTables.h"

using namespace GHAL3D;
using lirtest::CStageOwnerDecomposer;
using lirtest::EPixelShape;
using lirtest::SPixelSymbolTable;

namespace
{
typedef CGen4ChannelSerialShaderDecomposer CS;
typedef CGen4ShaderDecomposer::CInstructionOrder Order;

// A SIMD32 family-7 decomposer (header of pass 0 at r1) whose owner counts spills and fills
// from k, and a block of two labels being rewritten.
struct Hooks
{
    SPixelSymbolTable t{EPixelShape::SIMD32};
    CStageOwnerDecomposer owner;
    CS* cs = nullptr;
    lirtest::LIRList list;
    Order order;

    explicit Hooks(unsigned int k = 0)
    {
        owner.Counters(0, 0, k);
        EXPECT_EQ(CS::Create(nullptr, PLATFORM{10, 7, 7}, 16, &owner, t.table, cs), 1u);
        list.Add(lirtest::Label(1));
        list.Add(lirtest::Label(2));
        order.Add(order.End(), list[0]);
        order.Add(order.End(), list[1]);
    }
    ~Hooks() { CS::Delete(cs); }
    Hooks(const Hooks&) = delete;
    Hooks& operator=(const Hooks&) = delete;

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
} // namespace

TEST(CGen4ChannelSerialShaderDecomposerSpillFill, SpillsAndFillsLandBeforeThePosition)
{
    Hooks h(3);
    ASSERT_NE(h.cs, nullptr);
    const SGen4LIRInstructionFlags flags = g_cInitGen4LIRInstructionFlags;
    Order::CIterator position = h.At(1);
    // A spill of two registers is one instruction, counted once.
    EXPECT_EQ(h.cs->InsertRegSpill(flags, h.list.get(), position, h.order, 20, 2, 5), 1u);
    EXPECT_EQ(h.owner.GetNumSpillFillScratchSpaceReadWrites(), 4u);
    EXPECT_EQ(h.cs->InsertRegFill(flags, h.list.get(), position, h.order, 30, 2, 5, false), 1u);
    EXPECT_EQ(h.cs->InsertRegFill(flags, h.list.get(), position, h.order, 32, 2, 7, true), 1u);
    EXPECT_EQ(*position, h.list[1]);
    EXPECT_EQ(h.owner.GetNumSpillFillScratchSpaceReadWrites(), 6u);
    EXPECT_EQ(
        h.OrderText(),
        (std::vector<std::string>{
            "LABEL (0) <- #0x1",
            "WRITEBLOCKSCRATCHREG_SPILL_I (16) <- r1, r[20,21], #0x5 {Payload(m1), MrfSrc(2)}",
            "READSCATTEREDSCRATCHREG_FILL_I (16) r[30,31] <- r1, #0x5 {Payload(m1), "
            "SpillFill(5), MrfSrc(3)}",
            "READBLOCKSCRATCHREG_FILL_I (16) r[32,33] <- r1, #0x7 {Payload(m1), "
            "SpillFill(6), MrfSrc(1)}",
            "LABEL (0) <- #0x2"}));
}

TEST(CGen4ChannelSerialShaderDecomposerSpillFill, EveryAllocationFailureIsCountedAndLeaksNothing)
{
    for (int kind : {0, 1, 2})
    {
        SCOPED_TRACE(kind);
        gfxtest::ForEachAllocationFailure(
            [&](gfxtest::AllocFailurePoint& p)
            {
                Hooks h(2);
                ASSERT_NE(h.cs, nullptr);
                ASSERT_EQ(h.order.GetPoolCount(), 0u);
                Order::CIterator position = h.At(1);
                const SGen4LIRInstructionFlags flags = g_cInitGen4LIRInstructionFlags;
                p.Arm();
                const RETVAL result = kind == 0 ? h.cs->InsertRegSpill(flags, h.list.get(),
                                                                       position, h.order, 20, 2, 4)
                                                : h.cs->InsertRegFill(flags, h.list.get(), position,
                                                                      h.order, 20, 2, 4, kind == 2);
                const bool failed = p.Disarm();
                EXPECT_EQ(result, failed ? 8u : 1u);
                EXPECT_EQ(h.owner.GetNumSpillFillScratchSpaceReadWrites(), 3u);
                EXPECT_EQ(*position, h.list[1]);
                EXPECT_EQ(h.order.GetCount(), failed ? 2u : 3u);
            });
    }
}
