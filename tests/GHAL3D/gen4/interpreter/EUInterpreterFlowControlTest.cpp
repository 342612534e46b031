// Tests of the interpreter's flow control on hand-made images, on a family with 16-byte jump
// units (3) and one with 8-byte units (7): if/else/endif and iff with divergent, all-true and
// all-false channels (the jumps are seen through NoMask instructions in the skipped blocks),
// nesting, loops with per-channel trip counts, break and cont (out of an if too), jmpi and
// writes to ip, single program flow, the mask-stack limits, and kernels whose jumps the
// driver's kernel library filled in.
#include <gtest/gtest.h>

#include "../isa/KernelLibraryTestSupport.h"
#include "EUTestKernel.h"

using namespace G4HDL;
using namespace gfxtest;
using namespace gfxtest::eutest;

namespace
{
// The helpers append instructions to a CTestKernel in call order, so the numbers in the tests'
// trailing comments are instruction indices, and the J arguments refer to them. Inserting or
// removing an instruction shifts every later index, and the jumps across it must be renumbered.
class EUInterpreterFlowControl : public ::testing::TestWithParam<unsigned int>
{
protected:
    // The parameter goes to both the kernel builder and the interpreter of a test, so that
    // encoding and execution agree on the family.
    unsigned int Family() const { return GetParam(); }
    // The jump count from instruction `from` to instruction `to`.
    long J(int from, int to) const { return long(to - from) * (Family() == 7 ? 2 : 1); }

    // Adds a predicate to an instruction already appended, through the encoder that Flow or Op
    // returned. The flag number must match the one given to the Compare that set the condition.
    static void Pred(GHAL3D::CGen4EUInstructionEncoder_Align1& e, unsigned int flag = 0,
                     bool inverse = false)
    {
        e.SetPredicateControl(EU_PREDICATE_CONTROL_ALIGN1_NORMAL);
        e.SetPredicateInverse(inverse);
        e.SetFlagRegisterNumber(flag);
    }
    // add (1) r<reg>:ud += 1 with NoMask: counts the passes through its place in the code.
    static void Count(CTestKernel& k, unsigned int reg)
    {
        // Without NoMask the add would be lost whenever channel 0 is off. In the divergent case of
        // IfElseEndif channel 0 holds 1 and skips the then block, yet r7 must still become 1
        // because the block was walked for the others.
        k.Op(EU_OPCODE_ADD, 1, R(reg, UD), R(reg, UD), ImmUD(1))
            .SetMaskControl(EU_MASK_CONTROL_NOMASK);
    }
    // Appends a compare that only produces flag bits: its destination is the null register, typed
    // like the first operand. The flag subregister is set afterwards through Last, so nothing may
    // be appended between the two statements.
    static void Compare(CTestKernel& k, EU_CONDITIONAL_MODIFIER modifier, const Opnd& a,
                        const Opnd& b, unsigned int n = 8, unsigned int flag = 0)
    {
        k.Op(EU_OPCODE_CMP, n, Null(a.Type), a, b).SetConditionalModifier(modifier);
        k.Last().Set(EU_FIELD_FLAG_SUBREGISTER, flag);
    }
    // Instructions 0-2 of the loop tests: do; r4 += 1; f0.0 = r4 <modifier> r3.
    static void CountingLoop(CTestKernel& k, EU_CONDITIONAL_MODIFIER modifier)
    {
        // Supplies the head of a loop only; the caller appends the exit and the while, starting at
        // index 3. It has to be the first thing in the kernel, since the callers' jumps take the
        // do as 0 and the body as starting at 1.
        k.Flow(EU_OPCODE_DO, 8);
        k.Op(EU_OPCODE_ADD, 8, R(4, UD), R(4, UD), ImmUD(1));
        Compare(k, modifier, R(4, UD), R(3, UD));
    }
    // Catches a jump that skipped an endif or while without dropping its level: registers could
    // come out right while a depth stayed at 1 or a mask kept channels off.
    void ExpectMasksRestored(const CEUInterpreter& eu)
    {
        EXPECT_EQ(eu.IfDepth(), 0u);
        EXPECT_EQ(eu.LoopDepth(), 0u);
        EXPECT_EQ(eu.IfMask(), 0xFFFFu);
        EXPECT_EQ(eu.LoopMask(), 0xFFFFu);
        EXPECT_EQ(eu.ContinueMask(), 0xFFFFu);
        // The mask-stack register must agree with the accessors. PopDropsIfLevels drops if levels
        // through offset 0 and is refused at offset 4.
        EXPECT_EQ(eu.ARF<uint32_t>(0x50, 0), 0u);
        EXPECT_EQ(eu.ARF<uint32_t>(0x50, 4), 0u);
    }
};

INSTANTIATE_TEST_SUITE_P(Families, EUInterpreterFlowControl, ::testing::Values(3u, 7u));
} // namespace

// One kernel runs with three inputs. r4 shows which block each channel took, while r7 and r8 show
// whether a block was walked at all.
TEST_P(EUInterpreterFlowControl, IfElseEndif)
{
    CTestKernel k(Family());
    Compare(k, EU_CONDITIONAL_MODIFIER_L, R(3, F), Imm(0.0f)); // 0
    // The jump counts from the if itself: three instructions, which is 3 on family 3 and 6 on
    // family 7.
    Pred(k.Flow(EU_OPCODE_IF, 8, J(1, 4), 1));                 // 1: to the else
    k.Op(EU_OPCODE_MOV, 8, R(4, UD), ImmUD(1));                // 2
    Count(k, 7);                                               // 3
    // When no channel is left for the else block, this jump also skips the endif at 7, so the if
    // level has to be gone without it; ExpectMasksRestored checks that.
    k.Flow(EU_OPCODE_ELSE, 8, J(4, 8), 1);                     // 4: past the endif
    k.Op(EU_OPCODE_MOV, 8, R(4, UD), ImmUD(2));                // 5
    Count(k, 8);                                               // 6
    k.Flow(EU_OPCODE_ENDIF, 8, 0, 1);                          // 7
    // Each channel has to be running again here, whichever block it took, so r6 must be 1 in all
    // eight.
    k.Op(EU_OPCODE_ADD, 8, R(6, UD), R(6, UD), ImmUD(1));      // 8

    const struct
    {
        const char* Name;
        std::vector<float> Inputs;
        std::vector<uint32_t> R4;
        // Divergent channels walk both blocks, giving 1 and 1. A 0 proves that the jump over that
        // block was taken, which r4 alone could not tell from a walk with the channels masked off.
        uint32_t ThenPasses, ElsePasses;
    } cases[] = {
        {"divergent", {1, -2, 3.5f, -4, 5, -6, 7.25f, -8}, {2, 1, 2, 1, 2, 1, 2, 1}, 1, 1},
        {"all true: the else jumps past the endif",
         {-1, -1, -1, -1, -1, -1, -1, -1},
         {1, 1, 1, 1, 1, 1, 1, 1},
         1,
         0},
        {"all false: the if jumps to the else",
         {1, 1, 1, 1, 1, 1, 1, 1},
         {2, 2, 2, 2, 2, 2, 2, 2},
         0,
         1},
    };
    for (const auto& c : cases)
    {
        // A fresh interpreter for each case keeps the counters and r6 from adding up across runs
        // of the shared kernel.
        SCOPED_TRACE(c.Name);
        CEUInterpreter eu(Family());
        eu.SetGRF<float>(3, 0, c.Inputs);
        ASSERT_EQ(k.Run(eu), EU_RUN_END_OF_KERNEL) << eu.Error();
        EXPECT_EQ(eu.GRF<uint32_t>(4, 0, 8), c.R4);
        EXPECT_EQ(eu.GRF<uint32_t>(7, 0), c.ThenPasses);
        EXPECT_EQ(eu.GRF<uint32_t>(8, 0), c.ElsePasses);
        EXPECT_EQ(eu.GRF<uint32_t>(6, 0, 8), V<uint32_t>({1, 1, 1, 1, 1, 1, 1, 1}));
        ExpectMasksRestored(eu);
    }
}

TEST_P(EUInterpreterFlowControl, NestedIfsAndIff)
{
    CTestKernel k(Family());
    Compare(k, EU_CONDITIONAL_MODIFIER_G, R(3, F), Imm(0.0f), 8, 0); // 0
    // The second condition goes to flag 1 because the outer if at 2 has yet to read flag 0. With
    // the inputs below, flag 0 selects channels 0, 2, 4 and 6, and flag 1 only channels 4 and 6.
    Compare(k, EU_CONDITIONAL_MODIFIER_G, R(3, F), Imm(4.0f), 8, 1); // 1
    Pred(k.Flow(EU_OPCODE_IF, 8, J(2, 7)));                          // 2: to its endif
    k.Op(EU_OPCODE_MOV, 8, R(4, UD), ImmUD(1));                      // 3
    Pred(k.Flow(EU_OPCODE_IF, 8, J(4, 6)), 1);                       // 4
    k.Op(EU_OPCODE_MOV, 8, R(4, UD), ImmUD(2));                      // 5
    k.Flow(EU_OPCODE_ENDIF, 8, 0, 1);                                // 6
    k.Flow(EU_OPCODE_ENDIF, 8, 0, 1);                                // 7
    // An iff that no channel takes pushes nothing and jumps past its endif.
    Compare(k, EU_CONDITIONAL_MODIFIER_G, R(3, F), Imm(100.0f)); // 8
    // The target is 12, not the endif at 11: with nothing pushed, that endif would find the if
    // stack empty and stop the run with the underflow error. The plain if at 2, in contrast, lands
    // on its endif.
    Pred(k.Flow(EU_OPCODE_IFF, 8, J(9, 12)));                    // 9
    Count(k, 7);                                                 // 10
    k.Flow(EU_OPCODE_ENDIF, 8, 0, 1);                            // 11
    k.Op(EU_OPCODE_MOV, 8, R(5, UD), ImmUD(3));                  // 12

    CEUInterpreter eu(Family());
    eu.SetGRF<float>(3, 0, {1, -2, 3.5f, -4, 5, -6, 7.25f, -8});
    ASSERT_EQ(k.Run(eu), EU_RUN_END_OF_KERNEL) << eu.Error();
    EXPECT_EQ(eu.GRF<uint32_t>(4, 0, 8), V<uint32_t>({1, 0, 1, 0, 2, 0, 2, 0}));
    EXPECT_EQ(eu.GRF<uint32_t>(7, 0), 0u);
    EXPECT_EQ(eu.GRF<uint32_t>(5, 0, 8), V<uint32_t>({3, 3, 3, 3, 3, 3, 3, 3}));
    ExpectMasksRestored(eu);
}

TEST_P(EUInterpreterFlowControl, LoopWithPerChannelTripCounts)
{
    CTestKernel k(Family());
    CountingLoop(k, EU_CONDITIONAL_MODIFIER_L); // 0-2
    // Each channel repeats while r4 is below its r3, so a limit of 1 leaves after one pass and 8
    // after eight. The jump goes to 1 because another do on every pass would push another loop
    // level, and the eighth overflows the stack.
    Pred(k.Flow(EU_OPCODE_WHILE, 8, J(3, 1)));  // 3: back past the do
    Count(k, 7);                                // 4
    CEUInterpreter eu(Family());
    eu.SetGRF<uint32_t>(3, 0, {1, 2, 3, 4, 8, 7, 6, 5});
    ASSERT_EQ(k.Run(eu), EU_RUN_END_OF_KERNEL) << eu.Error();
    EXPECT_EQ(eu.GRF<uint32_t>(4, 0, 8), V<uint32_t>({1, 2, 3, 4, 8, 7, 6, 5}));
    EXPECT_EQ(eu.GRF<uint32_t>(7, 0), 1u);
    // The do runs once, instructions 1 to 3 run eight times for the largest limit, and the count
    // at 4 once: 26 steps.
    EXPECT_EQ(eu.Steps(), 1u + 8 * 3 + 1) << "eight passes of the body and the while";
    ExpectMasksRestored(eu);
}

// r5 ends as the number of even values below the channel's limit. For a limit of 7 the passes with
// r4 at 2, 4 and 6 reach instruction 6, so r5 is 3.
TEST_P(EUInterpreterFlowControl, BreakAndCont)
{
    // do { r4++; if (r4 >= r3) break; if (r4 odd) cont; r5++; } while (true); r6++
    CTestKernel k(Family());
    CountingLoop(k, EU_CONDITIONAL_MODIFIER_GE); // 0-2
    // While some channels stay in the loop, execution goes on to 4 with the others off. The jump
    // to 8 is for the pass on which the last channel leaves.
    Pred(k.Flow(EU_OPCODE_BREAK, 8, J(3, 8)));   // 3: past the while
    k.Op(EU_OPCODE_AND, 8, Null(UD), R(4, UD), ImmUD(1))
        .SetConditionalModifier(EU_CONDITIONAL_MODIFIER_NZ); // 4
    // Running channels all hold the same r4, so on an odd pass they all take the cont and the jump
    // to the while is really made; they must come back on for the next pass.
    Pred(k.Flow(EU_OPCODE_CONT, 8, J(5, 7)));                // 5: to the while
    k.Op(EU_OPCODE_ADD, 8, R(5, UD), R(5, UD), ImmUD(1));    // 6
    // The while has no predicate, so the break at 3 is the only way out of the loop.
    k.Flow(EU_OPCODE_WHILE, 8, J(7, 1));                     // 7
    k.Op(EU_OPCODE_ADD, 8, R(6, UD), R(6, UD), ImmUD(1));    // 8
    CEUInterpreter eu(Family());
    eu.SetGRF<uint32_t>(3, 0, {1, 2, 3, 4, 5, 6, 7, 8});
    ASSERT_EQ(k.Run(eu), EU_RUN_END_OF_KERNEL) << eu.Error();
    EXPECT_EQ(eu.GRF<uint32_t>(4, 0, 8), V<uint32_t>({1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(eu.GRF<uint32_t>(5, 0, 8), V<uint32_t>({0, 0, 1, 1, 2, 2, 3, 3}));
    EXPECT_EQ(eu.GRF<uint32_t>(6, 0, 8), V<uint32_t>({1, 1, 1, 1, 1, 1, 1, 1}));
    ExpectMasksRestored(eu);
}

TEST_P(EUInterpreterFlowControl, BreakOutOfAnIfPopsIt)
{
    // do { r4++; if (r4 >= r3) { break; } r5++; } while (true); r6++
    CTestKernel k(Family());
    CountingLoop(k, EU_CONDITIONAL_MODIFIER_GE);          // 0-2
    Pred(k.Flow(EU_OPCODE_IF, 8, J(3, 6)));               // 3
    // The jump to 9 passes over the endif at 6, so the pop count of 1 has to drop the if level;
    // otherwise the if depth would still be 1 after the loop.
    k.Flow(EU_OPCODE_BREAK, 8, J(4, 9), 1);               // 4: pops the if
    Count(k, 7);                                          // 5
    k.Flow(EU_OPCODE_ENDIF, 8, 0, 1);                     // 6
    k.Op(EU_OPCODE_ADD, 8, R(5, UD), R(5, UD), ImmUD(1)); // 7
    k.Flow(EU_OPCODE_WHILE, 8, J(8, 1));                  // 8
    k.Op(EU_OPCODE_ADD, 8, R(6, UD), R(6, UD), ImmUD(1)); // 9
    const struct
    {
        const char* Name;
        std::vector<uint32_t> Limits;
        std::vector<uint32_t> R5;
        // With limits 1 to 8 one channel breaks per pass; seven times others remain and the count
        // runs, and the eighth break jumps. With equal limits the if skips the block on passes 1
        // and 2, and on pass 3 the break jumps at once, giving 0.
        uint32_t AfterBreak; // passes through instruction 5
    } cases[] = {
        {"channels leave one by one", {1, 2, 3, 4, 5, 6, 7, 8}, {0, 1, 2, 3, 4, 5, 6, 7}, 7},
        {"all leave together", {3, 3, 3, 3, 3, 3, 3, 3}, {2, 2, 2, 2, 2, 2, 2, 2}, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Name);
        CEUInterpreter eu(Family());
        eu.SetGRF<uint32_t>(3, 0, c.Limits);
        ASSERT_EQ(k.Run(eu), EU_RUN_END_OF_KERNEL) << eu.Error();
        EXPECT_EQ(eu.GRF<uint32_t>(5, 0, 8), c.R5);
        EXPECT_EQ(eu.GRF<uint32_t>(7, 0), c.AfterBreak);
        EXPECT_EQ(eu.GRF<uint32_t>(6, 0, 8), V<uint32_t>({1, 1, 1, 1, 1, 1, 1, 1}));
        ExpectMasksRestored(eu);
    }
}

TEST_P(EUInterpreterFlowControl, JmpiAndWritesToIp)
{
    CTestKernel k(Family());
    k.Op(EU_OPCODE_ADD, 1, R(4, UD), R(4, UD), ImmUD(1));              // 0
    Compare(k, EU_CONDITIONAL_MODIFIER_L, R(4, UD), ImmUD(5), 1);      // 1
    // Unlike if or while, jmpi counts from the instruction after it, hence J(3, 0) for the jmpi at
    // 2. It loops until r4 reaches 5.
    Pred(k.Op(EU_OPCODE_JMPI, 1, Ip(), Ip(), ImmD(int32_t(J(3, 0))))); // 2: back to 0
    k.Op(EU_OPCODE_JMPI, 1, Ip(), Ip(), ImmD(int32_t(J(0, 1))));       // 3: over 4
    Count(k, 7);                                                       // 4
    // The long-jump form: add ip, ip, bytes, counting from the add itself.
    k.Op(EU_OPCODE_ADD, 1, Ip(), Ip(), ImmD(32)).SetMaskControl(EU_MASK_CONTROL_NOMASK); // 5: to 7
    // Skipped by the add to ip: 32 bytes are two 16-byte instructions, from 5 to 7. J is not used
    // there because ip counts bytes on both families.
    Count(k, 8);                                                                         // 6
    // any4h over a four-channel compare: jumps when any of channels 0-3 is set.
    Compare(k, EU_CONDITIONAL_MODIFIER_NZ, R(3, UD), ImmUD(0), 4); // 7
    // Only channel 3 passes the compare, since r3 starts as 0, 0, 0, 4. A normal predicate would
    // look at channel 0 alone and fall through to the count at 9.
    k.Op(EU_OPCODE_JMPI, 1, Ip(), Ip(), ImmD(int32_t(J(0, 1))))
        .SetPredicateControl(EU_PREDICATE_CONTROL_ALIGN1_ANY4H); // 8: over 9
    Count(k, 9);                                                 // 9
    // The system routine's jump: Align16, predicate x on f0.0, inverted (channel 0 is clear).
    GHAL3D::CGen4EUInstructionEncoder_Align16& j16 =
        k.Op16(EU_OPCODE_JMPI, 1, Ip(), Ip().Region(0, 0, 0), ImmD(int32_t(J(0, 1)))); // 10
    j16.SetPredicateControl(EU_PREDICATE_CONTROL_ALIGN16_REPLICATE_X);
    j16.SetPredicateInverse(true);
    Count(k, 11);                                                // 11
    k.Op(EU_OPCODE_WAIT, 1, A(0x91, UD), A(0x91, UD), Null(UD)); // 12
    k.Op(EU_OPCODE_NOP, 1, Null(UD), ImmUD(0));                  // 13
    Count(k, 10);                                                // 14
    CEUInterpreter eu(Family());
    eu.SetGRF<uint32_t>(3, 0, {0, 0, 0, 4});
    ASSERT_EQ(k.Run(eu), EU_RUN_END_OF_KERNEL) << eu.Error();
    EXPECT_EQ(eu.GRF<uint32_t>(4, 0), 5u);
    EXPECT_EQ(eu.GRF<uint32_t>(7, 0), 0u);
    EXPECT_EQ(eu.GRF<uint32_t>(8, 0), 0u);
    EXPECT_EQ(eu.GRF<uint32_t>(9, 0), 0u);
    EXPECT_EQ(eu.GRF<uint32_t>(11, 0), 0u);
    EXPECT_EQ(eu.GRF<uint32_t>(10, 0), 1u) << "wait and nop go on at once";
}

TEST_P(EUInterpreterFlowControl, SingleProgramFlow)
{
    // The system routine's counted loop: the do and the masks are left alone, the while
    // branches on channel 0.
    CTestKernel k(Family());
    k.Op(EU_OPCODE_MOV, 1, A(0x10, UW, 2), Imm(3, UW)).SetMaskControl(EU_MASK_CONTROL_NOMASK);
    k.Flow(EU_OPCODE_DO, 8); // 1
    // Adding 0xFFFF as a signed word subtracts 1, so the counter goes 3, 2, 1, 0 and the body runs
    // three times.
    k.Op(EU_OPCODE_ADD, 1, A(0x10, UW, 2), A(0x10, UW, 2), Imm(0xFFFF, EU_REGISTER_TYPE_W))
        .SetMaskControl(EU_MASK_CONTROL_NOMASK); // 2
    Count(k, 4);                                 // 3
    k.Op(EU_OPCODE_CMP, 1, Null(UW), A(0x10, UW, 2), Imm(0, UW))
        .SetConditionalModifier(EU_CONDITIONAL_MODIFIER_NZ); // 4
    k.Last().Set(EU_FIELD_MASK_CONTROL_NOMASK, 1);
    // Lands on 2, after the mov that loads the counter; going back to 0 would reload 3 on every
    // pass and never end.
    Pred(k.Flow(EU_OPCODE_WHILE, 1, J(5, 2))); // 5
    // if (r3.0 == 0) r5 = 1 else r5 = 2, with the if landing on its else.
    Compare(k, EU_CONDITIONAL_MODIFIER_Z, R(3, UD), ImmUD(0), 1); // 6
    Pred(k.Flow(EU_OPCODE_IF, 1, J(7, 9), 1));                    // 7
    k.Op(EU_OPCODE_MOV, 1, R(5, UD), ImmUD(1));                   // 8
    // The expected results need this else to act in two ways: reached from 8 it jumps to 12 and
    // leaves r5 at 1, but when the if lands on it, execution goes on to 10 and r5 becomes 2.
    k.Flow(EU_OPCODE_ELSE, 1, J(9, 12), 1);                       // 9
    k.Op(EU_OPCODE_MOV, 1, R(5, UD), ImmUD(2));                   // 10
    k.Flow(EU_OPCODE_ENDIF, 1, 0, 1);                             // 11
    for (uint32_t r3 : {0u, 1u})
    {
        SCOPED_TRACE(r3);
        CEUInterpreter eu(Family());
        eu.SetARF<uint32_t>(0x80, 0, {0x4}); // cr0.0: single program flow
        eu.SetGRF<uint32_t>(3, 0, {r3});
        ASSERT_EQ(k.Run(eu), EU_RUN_END_OF_KERNEL) << eu.Error();
        EXPECT_EQ(eu.GRF<uint32_t>(4, 0), 3u);
        EXPECT_EQ(eu.GRF<uint32_t>(5, 0), r3 == 0 ? 1u : 2u);
        ExpectMasksRestored(eu);
    }
}

TEST_P(EUInterpreterFlowControl, PopDropsIfLevels)
{
    // Two open ifs, channels 1 and 3 held by the inner one; pop (1) ms0 drops both, as the
    // fix-up block after a break does.
    CTestKernel k(Family());
    k.Flow(EU_OPCODE_IF, 8);
    Pred(k.Flow(EU_OPCODE_IF, 8));
    // The count of levels to drop sits in the upper half of the dword, so 2 shifted left by 16
    // closes both ifs.
    k.Op(EU_OPCODE_POP, 1, A(0x50, UD), ImmUD(2u << 16)).SetMaskControl(EU_MASK_CONTROL_NOMASK);
    k.Op(EU_OPCODE_MOV, 8, R(4, UD), ImmUD(1));
    CEUInterpreter eu(Family());
    // 0xF5 has bits 1 and 3 clear, so the inner if turns those channels off. Their r4 would stay 0
    // if the pop did not bring them back.
    eu.SetFlag(0, 0xF5);
    ASSERT_EQ(k.Run(eu), EU_RUN_END_OF_KERNEL) << eu.Error();
    EXPECT_EQ(eu.GRF<uint32_t>(4, 0, 8), V<uint32_t>({1, 1, 1, 1, 1, 1, 1, 1}));
    ExpectMasksRestored(eu);

    CTestKernel other(Family());
    other.Op(EU_OPCODE_POP, 1, A(0x50, UD, 4), ImmUD(1u << 16));
    ASSERT_EQ(other.Run(eu), EU_RUN_ERROR);
    EXPECT_EQ(eu.Error().rfind("0x0000: pop of a stack other than the if stack", 0), 0u)
        << eu.Error();
}

TEST_P(EUInterpreterFlowControl, MaskStackLimitsStopTheRun)
{
    const struct
    {
        const char* Name;
        EU_OPCODE Opcode;
        unsigned int Repeat;
        // Matched as a prefix, starting with the byte address of the failing instruction. 0x00E0
        // is index 14 times 16, so fourteen nested ifs pass and the fifteenth fails; 0x0070 is the
        // eighth do.
        const char* Error;
    } cases[] = {
        {"15th nested if", EU_OPCODE_IF, 15, "0x00E0: if-mask stack overflow (depth 14)"},
        {"8th nested do", EU_OPCODE_DO, 8, "0x0070: loop-mask stack overflow (depth 7)"},
        {"endif without if", EU_OPCODE_ENDIF, 1, "0x0000: if-mask stack underflow"},
        {"else without if", EU_OPCODE_ELSE, 1, "0x0000: else without an open if"},
        {"while without do", EU_OPCODE_WHILE, 1, "0x0000: while without an open do"},
        {"break outside a loop", EU_OPCODE_BREAK, 1, "0x0000: break outside a loop"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Name);
        CTestKernel k(Family());
        for (unsigned int i = 0; i < c.Repeat; ++i)
        {
            // Without a predicate the channel enters each if or do, so every repeat adds one
            // level.
            k.Flow(c.Opcode, 1, 0, 1);
        }
        CEUInterpreter eu(Family());
        ASSERT_EQ(k.Run(eu), EU_RUN_ERROR);
        EXPECT_EQ(eu.Error().rfind(c.Error, 0), 0u) << eu.Error();
    }
}

// The kernel is first built without jump counts, then passed through the library, and the
// library's copy is run. The interpreter thus checks the computed jumps, including a break out of
// an if inside a loop.
TEST_P(EUInterpreterFlowControl, JumpsTheKernelLibraryFilledIn)
{
    // if (r3 < 0) r4 = 1 else r4 = 2; do { r5++; if (r5 >= r3') break; } while (r5 < 100)
    LibraryFixture f(Family());
    ASSERT_EQ(f.initialized, 1u);
    CTestKernel k(Family());
    Compare(k, EU_CONDITIONAL_MODIFIER_L, R(3, F), Imm(0.0f));
    Pred(k.Flow(EU_OPCODE_IF, 8));
    k.Op(EU_OPCODE_MOV, 8, R(4, UD), ImmUD(1));
    k.Flow(EU_OPCODE_ELSE, 8);
    k.Op(EU_OPCODE_MOV, 8, R(4, UD), ImmUD(2));
    k.Flow(EU_OPCODE_ENDIF, 8);
    k.Flow(EU_OPCODE_DO, 8);
    k.Op(EU_OPCODE_ADD, 8, R(5, UD), R(5, UD), ImmUD(1));
    Compare(k, EU_CONDITIONAL_MODIFIER_GE, R(5, UD), R(6, UD));
    Pred(k.Flow(EU_OPCODE_IF, 8));
    k.Flow(EU_OPCODE_BREAK, 8);
    k.Flow(EU_OPCODE_ENDIF, 8);
    // This bound is never what ends the loop: the limits in r6 are 1 to 8, so each channel leaves
    // by the break with r5 equal to its limit.
    Compare(k, EU_CONDITIONAL_MODIFIER_L, R(5, UD), ImmUD(100));
    Pred(k.Flow(EU_OPCODE_WHILE, 8));
    k.Op(EU_OPCODE_ADD, 8, R(7, UD), R(7, UD), ImmUD(1));
    for (G4HDL::SEUInstruction i : k.Code())
    {
        const unsigned int opcode = i.Get(EU_FIELD_OPCODE);
        // The range relies on the flow opcodes used here lying between IF and CONT. Other
        // instructions must keep DW[3], which holds immediates such as the 100 of the last
        // compare.
        if (opcode >= EU_OPCODE_IF && opcode <= EU_OPCODE_CONT)
        {
            i.DW[3] = 0; // the library fills the jump fields
        }
        // Instructions go in by program order, because an else, endif or while belongs to a block
        // opened before it. The IfDepth of 0 afterwards confirms that no if was left open.
        ASSERT_EQ(f.Add(i), 1u);
    }
    ASSERT_EQ(f.library->IfDepth(), 0u);
    CEUInterpreter eu(Family());
    eu.SetGRF<float>(3, 0, {1, -2, 3.5f, -4, 5, -6, 7.25f, -8});
    eu.SetGRF<uint32_t>(6, 0, {1, 2, 3, 4, 5, 6, 7, 8});
    // Loads from the library's stream instead of calling k.Run, since the instructions held by k
    // never receive the jumps: the loop above edits copies.
    ASSERT_TRUE(eu.Load(f.stream->GetLinearAddress(), f.stream->GetUsedSpace())) << eu.Error();
    ASSERT_EQ(eu.Run(), EU_RUN_END_OF_KERNEL) << eu.Error();
    EXPECT_EQ(eu.GRF<uint32_t>(4, 0, 8), V<uint32_t>({2, 1, 2, 1, 2, 1, 2, 1}));
    EXPECT_EQ(eu.GRF<uint32_t>(5, 0, 8), V<uint32_t>({1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(eu.GRF<uint32_t>(7, 0, 8), V<uint32_t>({1, 1, 1, 1, 1, 1, 1, 1}));
    ExpectMasksRestored(eu);
}
