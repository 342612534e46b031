// Tests of the two register-tracing walks of a block: through copies and the writes that
// leave a channel alone, and to a register plus the constant of the nearest add.
#include <gtest/gtest.h>

#include "GHAL3D/gen4/lir/core/CGen4LIRBasicBlock.h"
#include "GHAL3D/gen4/lir/instructions/Gen4CPILOpcode.h"
#include "support/lir/LIRGraphBuilder.h"
#include "support/lir/LIRPassPrograms.h"

using namespace GHAL3D;
using namespace lirtest;

namespace
{
// The position of the instruction at the index of the graph's only block.
CGen4LIRBasicBlock::CIterator At(const BuiltGraph& b, unsigned int index)
{
    CGen4LIRBasicBlock::CIterator it = b.graph->GetBasicBlock(0)->GetInstructionList().Begin();
    for (unsigned int i = 0; i < index; ++i)
    {
        ++it;
    }
    return it;
}

struct STrace
{
    unsigned int reg;
    SHADER_CHANNEL channel;
    int constant;
    bool operator==(const STrace& o) const
    {
        return reg == o.reg && channel == o.channel && constant == o.constant;
    }
};

std::ostream& operator<<(std::ostream& os, const STrace& t)
{
    return os << "r" << t.reg << "."
              << "xyzw"[t.channel & 3] << " + " << t.constant;
}

// MapRegToRegPlusConst at the last instruction of the block.
STrace Map(const std::vector<Ins>& lir)
{
    BuiltGraph b(lir);
    EXPECT_EQ(b.result, 1u);
    STrace t = {0, SHADER_CHANNEL_X, -1};
    const unsigned int returned = b.graph->GetBasicBlock(0)->MapRegToRegPlusConst(
        At(b, lir.size() - 1), t.reg, t.channel, t.constant);
    EXPECT_EQ(returned, t.reg);
    return t;
}
} // namespace

TEST(CGen4LIRBasicBlockRegisterTrace, FindDefForRegChannel)
{
    // r12 writes x only and carries y and z from r11 (its predicate source); r13 writes x and
    // carries nothing.
    BuiltGraph b{
        CP(GEN4_CPIL_OPCODE_MOV).Dst(R(10)).Src(R(1)),
        Copy(11, 10),
        CP(GEN4_CPIL_OPCODE_FADD)
            .Dst(R(12).Mask("x"))
            .Src(R(2))
            .Src(R(3))
            .PredSrc(R(11).Mask("yz")),
        CP(GEN4_CPIL_OPCODE_FADD).Dst(R(13).Mask("x")).Src(R(2)).Src(R(3)),
        Op("END"),
    };
    ASSERT_EQ(b.result, 1u);
    const CGen4LIRBasicBlock& block = *b.graph->GetBasicBlock(0);
    const struct
    {
        unsigned int reg;
        SHADER_CHANNEL channel;
        unsigned int position, expected;
    } cases[] = {
        {12, SHADER_CHANNEL_Y, 4, 10}, // through the pass-through write and the copy
        {12, SHADER_CHANNEL_X, 4, 12}, // written here
        {12, SHADER_CHANNEL_W, 4, 12}, // not written, and not carried
        {13, SHADER_CHANNEL_Y, 4, 13}, // not written, no predicate source
        {11, SHADER_CHANNEL_X, 4, 10}, // the copy
        {11, SHADER_CHANNEL_X, 1, 11}, // the walk starts before the position
        {7, SHADER_CHANNEL_Z, 4, 7},   // nothing in the block writes it
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.reg) + "." + "xyzw"[c.channel] + " at " +
                     std::to_string(c.position));
        EXPECT_EQ(block.FindDefForRegChannel(c.reg, c.channel, At(b, c.position)), c.expected);
    }
}

TEST(CGen4LIRBasicBlockRegisterTrace, MapRegToRegPlusConst)
{
    // Back through a copy, an integer move and an add of 16, each following the channel
    // through its source swizzle, then only through copies: r31 + 16. The reader's repeated
    // selector z names the channel; without one it is x.
    const std::vector<Ins> chain = {
        Copy(30, 31),
        CP(GEN4_CPIL_OPCODE_ADD_I).Dst(R(20)).Src(R(30).Swizzle("wzyx")).Imm(16u),
        CP(GEN4_CPIL_OPCODE_MOV).Dst(R(21)).Src(R(20).Swizzle("yxwz")),
        Copy(22, 21),
    };
    std::vector<Ins> lir = chain;
    lir.push_back(CP(GEN4_CPIL_OPCODE_FADD).Dst(R(40)).Src(R(22).Swizzle("zzzz")).Src(R(2)));
    // z: the move reads w of r20, the add x of r30.
    EXPECT_EQ(Map(lir), (STrace{31, SHADER_CHANNEL_X, 16}));
    lir.back() = CP(GEN4_CPIL_OPCODE_FADD).Dst(R(40)).Src(R(22)).Src(R(2));
    // x: the move reads y of r20, the add z of r30.
    EXPECT_EQ(Map(lir), (STrace{31, SHADER_CHANNEL_Z, 16}));

    // Of two chained adds only the nearest counts, and the walk ends at the other.
    EXPECT_EQ(Map({CP(GEN4_CPIL_OPCODE_ADD_I).Dst(R(20)).Src(R(19)).Imm(4u),
                   CP(GEN4_CPIL_OPCODE_UADD_I).Dst(R(21)).Src(R(20)).Imm(16u),
                   CP(GEN4_CPIL_OPCODE_FADD).Dst(R(40)).Src(R(21)).Src(R(2))}),
              (STrace{20, SHADER_CHANNEL_X, 16}));
    // A negated add, or any other operation, ends the walk without a constant.
    EXPECT_EQ(Map({CP(GEN4_CPIL_OPCODE_ADD_I).Dst(R(20)).Src(R(19)).Imm(4u).Neg(0),
                   CP(GEN4_CPIL_OPCODE_FADD).Dst(R(40)).Src(R(20)).Src(R(2))}),
              (STrace{20, SHADER_CHANNEL_X, 0}));
    EXPECT_EQ(Map({CP(GEN4_CPIL_OPCODE_FADD).Dst(R(20)).Src(R(19)).Src(R(2)),
                   CP(GEN4_CPIL_OPCODE_FADD).Dst(R(40)).Src(R(20)).Src(R(2))}),
              (STrace{20, SHADER_CHANNEL_X, 0}));
    // A write that leaves the channel alone passes to its predicate source.
    EXPECT_EQ(Map({CP(GEN4_CPIL_OPCODE_ADD_I).Dst(R(20)).Src(R(19)).Imm(8u),
                   CP(GEN4_CPIL_OPCODE_FADD)
                       .Dst(R(21).Mask("x"))
                       .Src(R(2))
                       .Src(R(3))
                       .PredSrc(R(20).Mask("y")),
                   CP(GEN4_CPIL_OPCODE_FADD).Dst(R(40)).Src(R(21).Swizzle("yyyy")).Src(R(2))}),
              (STrace{19, SHADER_CHANNEL_Y, 8}));
}
