// Tests of the vertex-shader kernel library's flow control: the instructions read back
// through the family's decoder, the jumps the label-free sink completes for them (one jump
// unit per instruction on core family 3, two on core family 7), the depth queries and the
// flow-control emitters under allocation failure.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/isa/CGen4VertexShaderKernelLibrary.h"
#include "VertexShaderKernelLibraryTestSupport.h"
#include "support/AllocFailure.h"

using namespace G4HDL;
using namespace GHAL3D;
using gfxtest::Record;
using gfxtest::VSLibraryFixture;

namespace
{
// Expected distances below are counted in instructions and then multiplied by this. Two
// instructions are a jump of 2 on core family 3 and of 4 on core family 7.
unsigned int JumpUnit(unsigned int family)
{
    return family == 7 ? 2 : 1;
}

// An Align16 flow-control instruction of eight channels between instruction pointers.
void ExpectFlowControl(const CGen4EUInstructionDecoder& i, unsigned int opcode,
                       EU_PREDICATE_CONTROL_ALIGN16 pred, bool inverse, unsigned int flag)
{
    // The opcode goes into the message of the later checks, because one test calls this helper for
    // several instructions.
    EXPECT_EQ(i.GetOpCode(), opcode);
    EXPECT_EQ(i.GetAccessMode(), EU_ACCESS_MODE_ALIGN16) << opcode;
    // The field holds the logarithm of the channel count: 3 means eight channels.
    EXPECT_EQ(i.GetExecutionSize(), 3u) << opcode;
    EXPECT_EQ(i.GetPredicateControlAlign16(), pred) << opcode;
    EXPECT_EQ(i.GetPredicateInverse(), inverse) << opcode;
    EXPECT_EQ(i.GetFlagRegisterNumber(), flag) << opcode;
    // Destination and first source are both the instruction pointer as an unsigned dword; the
    // second source is the signed immediate that carries the jump.
    EXPECT_EQ(i.GetDstRegisterFile(), EU_REGISTER_FILE_ARF) << opcode;
    EXPECT_EQ(i.GetDstArchitectureRegisterType(), EU_ARCHITECTURE_REGISTER_TYPE_IP) << opcode;
    EXPECT_EQ(i.GetDstRegisterType(), EU_REGISTER_TYPE_UD) << opcode;
    EXPECT_EQ(i.GetDstSubRegisterNumber(), 0u) << opcode;
    EXPECT_FALSE(i.GetDstAddressMode()) << opcode;
    EXPECT_TRUE(i.GetDstChannelWriteMaskX() && i.GetDstChannelWriteMaskW()) << opcode;
    EXPECT_EQ(i.GetSrcRegisterFile(0), EU_REGISTER_FILE_ARF) << opcode;
    EXPECT_EQ(i.GetSrcArchitectureRegisterType(0), EU_ARCHITECTURE_REGISTER_TYPE_IP) << opcode;
    EXPECT_EQ(i.GetSrcRegisterType(0), EU_REGISTER_TYPE_UD) << opcode;
    EXPECT_EQ(i.GetSrcVerticalStride(0), 3u) << opcode;
    EXPECT_EQ(i.GetSrcChannelSelectX(0), EU_CHANNEL_X) << opcode;
    EXPECT_EQ(i.GetSrcChannelSelectW(0), EU_CHANNEL_W) << opcode;
    EXPECT_EQ(i.GetSrcRegisterFile(1), EU_REGISTER_FILE_IMM) << opcode;
    EXPECT_EQ(i.GetSrcRegisterType(1), EU_REGISTER_TYPE_D) << opcode;
}
} // namespace

// if at 0, else at 2, endif at 5: the if jumps to the else and pops one entry there, the else
// past the endif, and the endif pops one entry.
TEST(CGen4VertexShaderKernelLibraryFlowControl, IfElseEndif)
{
    // Families 3 and 7 are the two ends of the jump unit, and each gets a new fixture so that its
    // stream starts at instruction 0.
    for (unsigned int family : {3u, 7u})
    {
        VSLibraryFixture f(family);
        const unsigned int unit = JumpUnit(family);
        ASSERT_EQ(f.library->If(EU_PREDICATE_CONTROL_ALIGN16_NORMAL, true, 1), 1u);
        EXPECT_EQ(f.library->GetIfDepth(), 1u);
        ASSERT_EQ(f.library->Mov(Record(3)), 1u);
        ASSERT_EQ(f.library->Else(), 1u);
        // An else belongs to the open if, so the depth stays at 1 until the endif.
        EXPECT_EQ(f.library->GetIfDepth(), 1u);
        ASSERT_EQ(f.library->Mov(Record(4)), 1u);
        ASSERT_EQ(f.library->Mov(Record(5)), 1u);
        ASSERT_EQ(f.library->Endif(), 1u);
        EXPECT_EQ(f.library->GetIfDepth(), 0u);
        // 34 is the if, 1 a mov, 36 the else and 37 the endif. The positions in this list are the
        // indices for Decode.
        ASSERT_EQ(f.Opcodes(), (std::vector<unsigned int>{34, 1, 36, 1, 1, 37}));

        ExpectFlowControl(f.Decode(0), EU_OPCODE_IF, EU_PREDICATE_CONTROL_ALIGN16_NORMAL, true, 1);
        // Read after the endif, when the jumps are complete. The upper half of the immediate is
        // the pop count and the lower half the distance: from 0 to the else at 2 this is 0x10002
        // on family 3 and 0x10004 on family 7.
        EXPECT_EQ(f.Decode(0).GetSrcImmediate(), 0x10000u | 2 * unit) << family;
        // An else is never predicated.
        ExpectFlowControl(f.Decode(2), EU_OPCODE_ELSE, EU_PREDICATE_CONTROL_ALIGN16_NONE, false, 0);
        // The target is 6, one past the endif at 5, so the distance from 2 is four instructions:
        // 0x10004 or 0x10008.
        EXPECT_EQ(f.Decode(2).GetSrcImmediate(), 0x10000u | 4 * unit) << family;

        // Checked field by field because the endif has the null register as destination, where the
        // shared helper expects the instruction pointer.
        const CGen4EUInstructionDecoder& endif = f.Decode(5);
        EXPECT_EQ(endif.GetAccessMode(), EU_ACCESS_MODE_ALIGN16);
        EXPECT_EQ(endif.GetExecutionSize(), 3u);
        EXPECT_EQ(endif.GetPredicateControlAlign16(), EU_PREDICATE_CONTROL_ALIGN16_NONE);
        EXPECT_EQ(endif.GetDstRegisterFile(), EU_REGISTER_FILE_ARF);
        EXPECT_EQ(endif.GetDstArchitectureRegisterType(), EU_ARCHITECTURE_REGISTER_TYPE_NULL);
        EXPECT_EQ(endif.GetDstArchitectureRegisterNumber(), 0u);
        EXPECT_EQ(endif.GetSrcRegisterNumber(0), 0u);
        EXPECT_EQ(endif.GetSrcVerticalStride(0), 3u);
        // A pop count of 1 with distance 0, so the jump unit has no part in it.
        EXPECT_EQ(endif.GetSrcImmediate(), 0x10000u);
    }
}

// if at 0 closed by an endif at 3 jumps to the endif itself; an iff past it.
TEST(CGen4VertexShaderKernelLibraryFlowControl, IfAndIffWithoutElse)
{
    for (unsigned int family : {3u, 7u})
    {
        VSLibraryFixture f(family);
        const unsigned int unit = JumpUnit(family);
        ASSERT_EQ(f.library->If(EU_PREDICATE_CONTROL_ALIGN16_ANY4H, false, 0), 1u);
        ASSERT_EQ(f.library->Mov(Record(3)), 1u);
        ASSERT_EQ(f.library->Mov(Record(4)), 1u);
        ASSERT_EQ(f.library->Endif(), 1u);
        ASSERT_EQ(f.library->Iff(EU_PREDICATE_CONTROL_ALIGN16_REPLICATE_W, false, 1), 1u);
        ASSERT_EQ(f.library->Mov(Record(3)), 1u);
        ASSERT_EQ(f.library->Endif(), 1u);
        ExpectFlowControl(f.Decode(0), EU_OPCODE_IF, EU_PREDICATE_CONTROL_ALIGN16_ANY4H, false, 0);
        // From 0 to the endif at 3 is three instructions. The pop count stays 0, since the endif
        // that is reached does the popping itself.
        EXPECT_EQ(f.Decode(0).GetSrcImmediate(), 3 * unit);
        ExpectFlowControl(f.Decode(4), EU_OPCODE_IFF, EU_PREDICATE_CONTROL_ALIGN16_REPLICATE_W,
                          false, 1);
        // The iff stands at 4 and its endif at 6. It jumps past that endif to 7, so the distance
        // is again three, and no entry is popped.
        EXPECT_EQ(f.Decode(4).GetSrcImmediate(), 3 * unit);
        EXPECT_EQ(f.library->GetIfDepth(), 0u);
    }
}

// FlowControlSIMD4x2 with the else opcode takes the predicate but leaves the flag bit.
TEST(CGen4VertexShaderKernelLibraryFlowControl, GenericElseLeavesTheFlagBit)
{
    VSLibraryFixture f(3);
    ASSERT_EQ(f.library->If(EU_PREDICATE_CONTROL_ALIGN16_NORMAL, false, 1), 1u);
    // The immediate passed in carries just the pop count; the distance is filled in when the if is
    // closed. Flag 1 is passed to see that an else ignores it.
    ASSERT_EQ(f.library->FlowControlSIMD4x2(EU_OPCODE_ELSE, 0x10000,
                                            EU_PREDICATE_CONTROL_ALIGN16_NORMAL, true, 1),
              1u);
    ExpectFlowControl(f.Decode(1), EU_OPCODE_ELSE, EU_PREDICATE_CONTROL_ALIGN16_NORMAL, true, 0);
    // Any other opcode takes the flag.
    ASSERT_EQ(f.library->FlowControlSIMD4x2(EU_OPCODE_ENDIF, 0x10000,
                                            EU_PREDICATE_CONTROL_ALIGN16_NONE, false, 1),
              1u);
    // The endif went through the same generic emitter and closed the if as Endif would.
    EXPECT_EQ(f.Decode(2).GetFlagRegisterNumber(), 1u);
    // The else at 1 jumps past the endif at 2, two instructions further. The distance was added to
    // the given 0x10000, which kept its pop count.
    EXPECT_EQ(f.Decode(1).GetSrcImmediate(), 0x10002u);
}

// do at 0, a mov, cont at 2, break at 3, while at 4: the while jumps back to the instruction
// after the do, the cont to the while, the break past it; a jump given to the while is an
// addend.
TEST(CGen4VertexShaderKernelLibraryFlowControl, Loops)
{
    for (unsigned int family : {3u, 7u})
    {
        // Zero gives the plain backward jump; one shows that the addend is added to it and does
        // not replace it.
        for (int addend : {0, 1})
        {
            VSLibraryFixture f(family);
            const unsigned int unit = JumpUnit(family);
            ASSERT_EQ(f.library->Do(), 1u);
            EXPECT_EQ(f.library->GetLoopDepth(), 1u);
            ASSERT_EQ(f.library->Mov(Record(3)), 1u);
            ASSERT_EQ(f.library->Continue(EU_PREDICATE_CONTROL_ALIGN16_NORMAL, false, 0, 0), 1u);
            ASSERT_EQ(f.library->Break(EU_PREDICATE_CONTROL_ALIGN16_NORMAL, true, 1), 1u);
            ASSERT_EQ(f.library->While(EU_PREDICATE_CONTROL_ALIGN16_ALL4H, false, 1, addend), 1u);
            EXPECT_EQ(f.library->GetLoopDepth(), 0u);
            // 38 is the do, 1 the mov, 41 the cont, 40 the break and 39 the while.
            ASSERT_EQ(f.Opcodes(), (std::vector<unsigned int>{38, 1, 41, 40, 39}));

            // The do has no jump and names the null register, so it is checked apart from the
            // others.
            const CGen4EUInstructionDecoder& d = f.Decode(0);
            EXPECT_EQ(d.GetAccessMode(), EU_ACCESS_MODE_ALIGN16);
            EXPECT_EQ(d.GetExecutionSize(), 3u);
            EXPECT_EQ(d.GetPredicateControlAlign16(), EU_PREDICATE_CONTROL_ALIGN16_NONE);
            EXPECT_EQ(d.GetDstArchitectureRegisterType(), EU_ARCHITECTURE_REGISTER_TYPE_NULL);

            ExpectFlowControl(f.Decode(2), EU_OPCODE_CONT, EU_PREDICATE_CONTROL_ALIGN16_NORMAL,
                              false, 0);
            // From 2 to the while at 4 is two instructions.
            EXPECT_EQ(f.Decode(2).GetSrcImmediate(), 2 * unit);
            ExpectFlowControl(f.Decode(3), EU_OPCODE_BREAK, EU_PREDICATE_CONTROL_ALIGN16_NORMAL,
                              true, 1);
            // From 3 to 5, one past the while, is also two. No if is open inside the loop, so the
            // pop counts stay 0.
            EXPECT_EQ(f.Decode(3).GetSrcImmediate(), 2 * unit);
            ExpectFlowControl(f.Decode(4), EU_OPCODE_WHILE, EU_PREDICATE_CONTROL_ALIGN16_ALL4H,
                              false, 1);
            // The while at 4 goes back to 1, so the distance is -3, cut to 16 bits: 0xFFFD on
            // family 3 and, as -6, 0xFFFA on family 7. The addend counts in instructions and is
            // scaled too: 1 on family 7 gives -4, or 0xFFFC. The mask is needed because the
            // negative value must not run into the upper half.
            EXPECT_EQ(f.Decode(4).GetSrcImmediate(), (uint32_t(addend - 3) * unit) & 0xFFFF)
                << family << " " << addend;
        }
    }
}

TEST(CGen4VertexShaderKernelLibraryFlowControl, DoAndNopChangeOnlyOpcodeAndExecutionSize)
{
    VSLibraryFixture f;
    ASSERT_EQ(f.library->Nop(), 1u);
    // The loop is still open when the test ends. A do can be decoded at once, as it has no jump
    // waiting for the while.
    ASSERT_EQ(f.library->Do(), 1u);
    // Both instructions go through the same checks, since apart from the opcode they must read
    // back alike.
    for (unsigned int k = 0; k < 2; ++k)
    {
        const CGen4EUInstructionDecoder& i = f.Decode(k);
        EXPECT_EQ(i.GetOpCode(), k == 0 ? EU_OPCODE_NOP : EU_OPCODE_DO);
        EXPECT_EQ(i.GetAccessMode(), EU_ACCESS_MODE_ALIGN16);
        EXPECT_EQ(i.GetExecutionSize(), 3u);
        EXPECT_EQ(i.GetPredicateControlAlign16(), EU_PREDICATE_CONTROL_ALIGN16_NONE);
        EXPECT_EQ(i.GetFlagRegisterNumber(), 0u);
        EXPECT_EQ(i.GetDstRegisterFile(), EU_REGISTER_FILE_ARF);
        EXPECT_EQ(i.GetDstArchitectureRegisterType(), EU_ARCHITECTURE_REGISTER_TYPE_NULL);
        // All four channels stay enabled with the plain X to W order, although the destination is
        // the null register.
        EXPECT_TRUE(i.GetDstChannelWriteMaskX() && i.GetDstChannelWriteMaskY() &&
                    i.GetDstChannelWriteMaskZ() && i.GetDstChannelWriteMaskW());
        EXPECT_EQ(i.GetSrcChannelSelectX(0), EU_CHANNEL_X);
        EXPECT_EQ(i.GetSrcChannelSelectW(0), EU_CHANNEL_W);
    }
}

// jmpi (1) ip:ud ip<0;1,0>:ud -2:d, the jump as a 16-bit pattern.
TEST(CGen4VertexShaderKernelLibraryFlowControl, Jmpi)
{
    for (unsigned int family : {3u, 7u})
    {
        VSLibraryFixture f(family);
        // The distance is written as given, without the jump unit: the expected immediates are the
        // same for both families.
        ASSERT_EQ(f.library->Jmpi(-2, EU_PREDICATE_CONTROL_ALIGN1_NORMAL, true, 1), 1u);
        ASSERT_EQ(f.library->Jmpi(0x7FFF, EU_PREDICATE_CONTROL_ALIGN1_NONE, false, 3), 1u);
        const CGen4EUInstructionDecoder& i = f.Decode(0);
        EXPECT_EQ(i.GetOpCode(), EU_OPCODE_JMPI);
        EXPECT_EQ(i.GetAccessMode(), EU_ACCESS_MODE_ALIGN1);
        // The field holds a logarithm again, so 0 means one channel.
        EXPECT_EQ(i.GetExecutionSize(), 0u);
        EXPECT_EQ(i.GetPredicateControlAlign1(), EU_PREDICATE_CONTROL_ALIGN1_NORMAL);
        EXPECT_TRUE(i.GetPredicateInverse());
        EXPECT_EQ(i.GetFlagRegisterNumber(), 1u);
        EXPECT_EQ(i.GetDstArchitectureRegisterType(), EU_ARCHITECTURE_REGISTER_TYPE_IP);
        EXPECT_EQ(i.GetDstRegisterType(), EU_REGISTER_TYPE_UD);
        EXPECT_EQ(i.GetDstHorizontalStride(), 1u);
        EXPECT_EQ(i.GetSrcArchitectureRegisterType(0), EU_ARCHITECTURE_REGISTER_TYPE_IP);
        EXPECT_EQ(i.GetSrcRegisterType(0), EU_REGISTER_TYPE_UD);
        // The three zeros encode the region <0;1,0>, a single value read again for each channel; a
        // width field of 0 stands for a width of 1.
        EXPECT_EQ(i.GetSrcVerticalStride(0), 0u);
        EXPECT_EQ(i.GetSrcWidth(0), 0u);
        EXPECT_EQ(i.GetSrcHorizontalStride(0), 0u);
        EXPECT_EQ(i.GetSrcRegisterFile(1), EU_REGISTER_FILE_IMM);
        EXPECT_EQ(i.GetSrcRegisterType(1), EU_REGISTER_TYPE_D);
        // -2 as 16 bits is 0xFFFE. The upper half must be 0, so the value is not sign-extended to
        // 0xFFFFFFFE.
        EXPECT_EQ(i.GetSrcImmediate(), 0x0000FFFEu);
        // 0x7FFF is the largest positive distance that 16 signed bits can hold.
        EXPECT_EQ(f.Decode(1).GetSrcImmediate(), 0x00007FFFu);
        // Flag 3 was passed together with no predicate, and the flag bit reads back as 0.
        EXPECT_EQ(f.Decode(1).GetFlagRegisterNumber(), 0u);
    }
}

// Flow control writes no register: nothing is read for it and no flag changes.
TEST(CGen4VertexShaderKernelLibraryFlowControl, FlowControlNamesNoRegister)
{
    VSLibraryFixture f;
    // SetWa returns the fixture, so both workarounds are switched on in one statement. They have
    // to be on before the first instruction is emitted.
    f.SetWa(gfxtest::kWaPendingWriteByte, gfxtest::kWaPendingWriteMask)
        .SetWa(gfxtest::kWaPendingResponseByte, gfxtest::kWaPendingResponseMask);
    // Leaves register 0 with a response and a write still outstanding, which gives the following
    // instructions something they could disturb.
    ASSERT_EQ(f.library->SendInv(Record(0)), 1u);
    ASSERT_EQ(f.library->If(EU_PREDICATE_CONTROL_ALIGN16_NORMAL, false, 0), 1u);
    ASSERT_EQ(f.library->Endif(), 1u);
    ASSERT_EQ(f.library->Jmpi(1, EU_PREDICATE_CONTROL_ALIGN1_NONE, false, 0), 1u);
    // The send, the if, the endif and the jmpi: four calls and four instructions, so no extra one
    // was inserted for the outstanding register.
    EXPECT_EQ(f.Count(), 4u);
    // The marks on register 0 survive, because none of the instructions in between counts as a use
    // of it.
    EXPECT_TRUE(f.library->HasPendingResponse(0) && f.library->HasPendingWrite(0));
}

// Unbalanced flow control is the sink's status 2, and nothing is added.
TEST(CGen4VertexShaderKernelLibraryFlowControl, UnbalancedFlowControlIsRefused)
{
    VSLibraryFixture f;
    // No if or loop is open here, so these three have nothing to close. The refusal must come
    // before anything is written to the stream, which the count of 0 checks.
    EXPECT_EQ(f.library->Else(), 2u);
    EXPECT_EQ(f.library->Endif(), 2u);
    EXPECT_EQ(f.library->While(EU_PREDICATE_CONTROL_ALIGN16_NONE, false, 0, 0), 2u);
    EXPECT_EQ(f.Count(), 0u);
}

TEST(CGen4VertexShaderKernelLibraryFlowControl, FlowControlUnderAllocationFailure)
{
    const uint64_t failed = gfxtest::ForEachAllocationFailure(
        [](gfxtest::AllocFailurePoint& p)
        {
            // The fixture is complete before the failure is armed, so a failure can hit just the
            // emitters.
            VSLibraryFixture f;
            ASSERT_EQ(f.created, 1u);
            CGen4VertexShaderKernelLibrary& l = *f.library;
            p.Arm();
            // The calls form a chain that stops at the first status other than 1. Later calls
            // would otherwise run on a half-built nesting and hide the first error behind a status
            // 2.
            RETVAL result = l.If(EU_PREDICATE_CONTROL_ALIGN16_NORMAL, false, 0);
            if (result == 1)
            {
                // The loop opens inside the if and closes before the else, which keeps the nesting
                // balanced on a pass without failure.
                result = l.Do();
            }
            if (result == 1)
            {
                result = l.Break(EU_PREDICATE_CONTROL_ALIGN16_NORMAL, false, 0);
            }
            if (result == 1)
            {
                result = l.While(EU_PREDICATE_CONTROL_ALIGN16_NONE, false, 0, 0);
            }
            if (result == 1)
            {
                result = l.Else();
            }
            if (result == 1)
            {
                result = l.Endif();
            }
            if (p.Disarm())
            {
                // Whichever emitter was hit must pass the out-of-memory status on to its caller
                // unchanged.
                EXPECT_EQ(result, 8u);
            }
            else
            {
                EXPECT_EQ(result, 1u);
                // On the pass where nothing fails, the whole sequence must be there in order: if,
                // do, break, while, else, endif.
                EXPECT_EQ(f.Opcodes(), (std::vector<unsigned int>{34, 38, 40, 39, 36, 37}));
            }
        });
    // A lower bound on the failures that occurred. Without it the test would also pass if the
    // emitters never reached an armed allocation.
    EXPECT_GE(failed, 6u) << "the stream and the if, do and break stack entries";
}
