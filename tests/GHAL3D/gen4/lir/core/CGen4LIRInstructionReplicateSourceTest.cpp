// Tests of the replicate rewrites of the LIR instruction base: a register source shrinks to one
// raw register, the later raw sources move down, and the mark, register and component are set.
#include <gtest/gtest.h>

#include "GHAL3D/gen4/lir/core/CGen4LIRInstruction.h"
#include "support/lir/LIRBuilder.h"
#include "support/lir/LIRDump.h"

using namespace GHAL3D;
using lirtest::Empty;
using lirtest::Ins;
using lirtest::R;

TEST(CGen4LIRInstructionReplicateSource, ShrinksTheOperandToOneRegister)
{
    // A source of size 4 at offset 2, between a source of size 2 and one of size 1.
    lirtest::Ref<CGen4LIRInstruction> in =
        lirtest::MakeOwned(Ins(1, 8).Dst(R(40)).Src(R(4, 2)).Src(R(10, 4)).Src(R(20)));
    ASSERT_EQ(in->ConvertSourceToReplicateScalar(1, 33, 2), 1u);
    EXPECT_EQ(lirtest::DumpInstruction(*in), "op1 (8) r40 <- r[4,5], scalar(r33.z), r20");
    EXPECT_EQ(in->GetNumRawSources(), 4u);
    EXPECT_EQ(in->GetSourceRegSize(1), 1u);
    EXPECT_EQ(in->GetSourceRegOffset(1), 2u);
    EXPECT_EQ(in->GetSourceRegOffset(2), 3u) << "moved down by three";
    EXPECT_EQ(in->GetRawSource(3), 20u);

    ASSERT_EQ(in->ConvertSourceToReplicateVector(0, 7, 1), 1u);
    EXPECT_EQ(lirtest::DumpInstruction(*in), "op1 (8) r40 <- vector(r7.y), scalar(r33.z), r20");
    EXPECT_EQ(in->GetNumRawSources(), 3u);
    EXPECT_EQ(in->GetSourceRegOffset(1), 1u);

    // An empty operand names no register afterwards either: its neighbour keeps its own.
    lirtest::Ref<CGen4LIRInstruction> empty =
        lirtest::MakeOwned(Ins(1, 8).Dst(R(40)).Src(Empty()).Src(R(20)));
    ASSERT_EQ(empty->ConvertSourceToReplicateScalar(0, 33, 1), 1u);
    EXPECT_EQ(lirtest::DumpInstruction(*empty), "op1 (8) r40 <- scalar(-.y), r20");
}
