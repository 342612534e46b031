// Tests of the dependence oracle itself: each kind of conflict is caught when its two
// instructions trade places, independent instructions may, and a new order that is no
// permutation of the block is refused.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/eu/EUDependenceOracle.h"
#include "support/eu/EUImageBuilder.h"

using namespace G4HDL;
using namespace gfxtest;
using namespace gfxtest::eutest;

namespace
{
// The block with instructions a and b swapped.
std::vector<SEUInstruction> Swapped(std::vector<SEUInstruction> code, size_t a, size_t b)
{
    std::swap(code[a], code[b]);
    return code;
}
} // namespace

TEST(EUDependenceOracleTest, ConflictsKeepTheirOrder)
{
    struct Case
    {
        const char* name;
        std::function<void(CEUImageBuilder&)> code;
        bool conflict; // of instructions 0 and 1
    };
    // Constants, so the cases' builders use them without capturing them.
    constexpr uint32_t read = 0x02180203;  // family 7: OWord block read, 1 + 1 registers
    constexpr uint32_t write = 0x04080203; // OWord block write, 2 registers
    const Case cases[] = {
        {"independent",
         [](CEUImageBuilder& b)
         {
             b.Op(EU_OPCODE_MOV, 8, R(2, F), R(3, F));
             b.Op(EU_OPCODE_MOV, 8, R(4, F), R(5, F));
         },
         false},
        {"RAW",
         [](CEUImageBuilder& b)
         {
             b.Op(EU_OPCODE_MOV, 8, R(2, F), R(3, F));
             b.Op(EU_OPCODE_MOV, 8, R(4, F), R(2, F));
         },
         true},
        {"WAR",
         [](CEUImageBuilder& b)
         {
             b.Op(EU_OPCODE_MOV, 8, R(4, F), R(2, F));
             b.Op(EU_OPCODE_MOV, 8, R(2, F), R(3, F));
         },
         true},
        {"WAW",
         [](CEUImageBuilder& b)
         {
             b.Op(EU_OPCODE_MOV, 8, R(2, F), R(3, F));
             b.Op(EU_OPCODE_MOV, 8, R(2, F), R(5, F));
         },
         true},
        {"a region reaching into the next register",
         [](CEUImageBuilder& b)
         {
             b.Op(EU_OPCODE_MOV, 8, R(2, F, 4), R(5, F));
             b.Op(EU_OPCODE_MOV, 8, R(6, F), R(3, F));
         },
         true},
        {"source 1",
         [](CEUImageBuilder& b)
         {
             b.Op(EU_OPCODE_MOV, 8, R(2, F), R(3, F));
             b.Op(EU_OPCODE_ADD, 8, R(4, F), R(5, F), R(2, F));
         },
         true},
        {"a flag and its predicate",
         [](CEUImageBuilder& b)
         {
             b.Op(EU_OPCODE_CMP, 8, Null(F), R(2, F), R(3, F))
                 .SetConditionalModifier(EU_CONDITIONAL_MODIFIER_G);
             b.Op(EU_OPCODE_MOV, 8, R(4, F), R(5, F))
                 .SetPredicateControl(EU_PREDICATE_CONTROL_ALIGN1_NORMAL);
         },
         true},
        {"the other flag word",
         [](CEUImageBuilder& b)
         {
             b.Op(EU_OPCODE_CMP, 8, Null(F), R(2, F), R(3, F))
                 .SetConditionalModifier(EU_CONDITIONAL_MODIFIER_G);
             b.Op(EU_OPCODE_MOV, 8, R(4, F), R(5, F))
                 .SetPredicateControl(EU_PREDICATE_CONTROL_ALIGN1_NORMAL);
             b.Last().Set(EU_FIELD_FLAG_SUBREGISTER, 1);
         },
         false},
        {"a message and its send",
         [](CEUImageBuilder& b)
         {
             b.Op(EU_OPCODE_MOV, 8, M(1, UD), R(3, UD));
             b.Send(8, R(20, UD), 1, 4, read);
         },
         true},
        {"a send's response",
         [](CEUImageBuilder& b)
         {
             b.Send(8, R(20, UD), 1, 4, read);
             b.Op(EU_OPCODE_MOV, 8, R(4, F), R(20, F));
         },
         true},
        {"two data-port reads",
         [](CEUImageBuilder& b)
         {
             b.Send(8, R(20, UD), 1, 4, read);
             b.Send(8, R(21, UD), 2, 4, read);
         },
         false},
        {"a data-port read and a write",
         [](CEUImageBuilder& b)
         {
             b.Send(8, R(20, UD), 1, 4, read);
             b.Send(8, Null(UD), 4, 5, write);
         },
         true},
        {"a barrier",
         [](CEUImageBuilder& b)
         {
             b.Op(EU_OPCODE_MOV, 8, R(2, F), R(3, F));
             b.Flow(EU_OPCODE_ENDIF, 8, 2);
         },
         true},
        // Flow control reads its own address (its jumps count from it): not even a
        // no-operation may trade places with it.
        {"a no-operation and flow control",
         [](CEUImageBuilder& b)
         {
             b.Append(Instruction(EU_OPCODE_NOP));
             b.Flow(EU_OPCODE_ENDIF, 8, 2);
         },
         true},
        {"a dependency-control pair",
         [](CEUImageBuilder& b)
         {
             b.Op(EU_OPCODE_MOV, 8, R(2, F), R(3, F))
                 .SetDependencyControl(EU_DEPENDENCY_CONTROL_NODDCLR);
             b.Op(EU_OPCODE_MOV, 8, R(4, F), R(5, F))
                 .SetDependencyControl(EU_DEPENDENCY_CONTROL_NODDCHK);
         },
         true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CEUImageBuilder b(7);
        c.code(b);
        const std::vector<SEUInstruction> code = b.Code();
        EXPECT_EQ(CheckScheduledBlock(7, code, code), "");
        EXPECT_EQ(CheckScheduledBlock(7, code, Swapped(code, 0, 1)).empty(), !c.conflict);
    }
}

TEST(EUDependenceOracleTest, TheAccumulatorKeepsItsWrite)
{
    // add (writes acc0), mov from acc0, then another add: the second add may move before the
    // first, but not between the first and the copy.
    CEUImageBuilder b(7);
    b.Op(EU_OPCODE_ADD, 8, R(2, F), R(3, F), R(4, F));
    b.Op(EU_OPCODE_MOV, 8, R(5, F), A(0x20, F));
    b.Op(EU_OPCODE_ADD, 8, R(6, F), R(7, F), R(8, F));
    const std::vector<SEUInstruction> code = b.Code();
    EXPECT_EQ(CheckScheduledBlock(7, code, {code[2], code[0], code[1]}), "");
    EXPECT_NE(CheckScheduledBlock(7, code, {code[0], code[2], code[1]}), "");
    EXPECT_NE(CheckScheduledBlock(7, code, {code[1], code[0], code[2]}), "");
}

TEST(EUDependenceOracleTest, TheNewOrderHoldsTheSameInstructions)
{
    CEUImageBuilder b(7);
    b.Op(EU_OPCODE_MOV, 8, R(2, F), R(3, F));
    b.Op(EU_OPCODE_MOV, 8, R(4, F), R(5, F));
    const std::vector<SEUInstruction> code = b.Code();
    EXPECT_NE(CheckScheduledBlock(7, code, {code[0]}), "");
    EXPECT_NE(CheckScheduledBlock(7, code, {code[0], code[0]}), "");
}

TEST(EUDependenceOracleTest, AnInstructionPointerReadKeepsItsPlace)
{
    // The copy of ip reads its own address: an independent move may not trade places with it,
    // though two other independent moves may.
    CEUImageBuilder b(7);
    b.Op(EU_OPCODE_MOV, 8, R(2, F), R(3, F));
    b.Op(EU_OPCODE_MOV, 1, R(4, UD), A(EU_ARCHITECTURE_REGISTER_TYPE_IP, UD));
    b.Op(EU_OPCODE_MOV, 8, R(6, F), R(7, F));
    const std::vector<SEUInstruction> code = b.Code();
    EXPECT_EQ(CheckScheduledBlock(7, code, {code[2], code[1], code[0]}), "");
    EXPECT_NE(CheckScheduledBlock(7, code, Swapped(code, 0, 1)), "");
    EXPECT_NE(CheckScheduledBlock(7, code, Swapped(code, 1, 2)), "");
}
