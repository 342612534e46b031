// Tests of the vertex-shader kernel library's moves: GRF to MRF payload moves, flag and
// immediate moves, indirect moves and the address-register set-up, read back through the
// family's decoder, with the pending flags they read and write.
#include <cstdint>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/isa/CGen4VertexShaderKernelLibrary.h"
#include "VertexShaderKernelLibraryTestSupport.h"
#include "support/AllocFailure.h"

using namespace G4HDL;
using namespace GHAL3D;
using gfxtest::Grf;
using gfxtest::Record;
using gfxtest::VSLibraryFixture;

namespace
{
// A one-channel word move of value into flag sub-register sub (a byte offset).
void ExpectFlagMove(const CGen4EUInstructionDecoder& i, unsigned int sub, uint32_t value,
                    EU_MASK_CONTROL mask)
{
    EXPECT_EQ(i.GetOpCode(), EU_OPCODE_MOV);
    EXPECT_EQ(i.GetAccessMode(), EU_ACCESS_MODE_ALIGN1);
    // Sizes, widths and strides are compared in their encoded form. Execution size is a power of
    // two, so 0 is one channel and 3 is eight.
    EXPECT_EQ(i.GetExecutionSize(), 0u);
    EXPECT_EQ(i.GetMaskControl(), mask);
    EXPECT_EQ(i.GetPredicateControlAlign1(), EU_PREDICATE_CONTROL_ALIGN1_NONE);
    EXPECT_EQ(i.GetDstRegisterFile(), EU_REGISTER_FILE_ARF);
    EXPECT_EQ(i.GetDstArchitectureRegisterType(), EU_ARCHITECTURE_REGISTER_TYPE_FLAG);
    EXPECT_EQ(i.GetDstArchitectureRegisterNumber(), 0u);
    EXPECT_EQ(i.GetDstRegisterType(), EU_REGISTER_TYPE_UW);
    // A flag sub-register is a word, so sub-register n begins at byte 2 * n, and callers pass that
    // byte offset rather than n.
    EXPECT_EQ(i.GetDstSubRegisterNumber(), sub);
    EXPECT_EQ(i.GetDstHorizontalStride(), 1u);
    EXPECT_EQ(i.GetSrcRegisterFile(0), EU_REGISTER_FILE_IMM);
    EXPECT_EQ(i.GetSrcRegisterType(0), EU_REGISTER_TYPE_UW);
    // The whole immediate dword is compared, so a word value must arrive with a zero upper half:
    // 0xABCD has to read back as 0x0000ABCD.
    EXPECT_EQ(i.GetSrcImmediate(), value);
}
} // namespace

// m3..m6 from g10..g13; the moves read the GRF registers, so their pending flags go, and they
// write no GRF register, so no work-around read comes before them.
TEST(CGen4VertexShaderKernelLibraryMoves, MoveDataToMRFRegisters)
{
    // Both work-around bits are set before the first instruction is added, so that the send below
    // leaves a pending write and a pending response on each register it fills.
    VSLibraryFixture f;
    f.SetWa(gfxtest::kWaPendingWriteByte, gfxtest::kWaPendingWriteMask)
        .SetWa(gfxtest::kWaPendingResponseByte, gfxtest::kWaPendingResponseMask);
    // The four-OWord read returns four registers, g10 to g13, exactly the sources of the moves. It
    // also takes slot 0 of the stream, which is why the moves are decoded from slot 1 on.
    ASSERT_EQ(f.library->SendDataPortReadOWordDualBlock(
                  1, static_cast<DATA_PORT_TARGET_CACHE>(0),
                  EU_DATA_PORT_OWORD_DUAL_BLOCK_CONTROL_4OWORDS, Record(10)),
              1u);
    // This precondition gives the final FlagsClear check its meaning: with no flags set here, that
    // check would pass even if the moves cleared nothing.
    for (unsigned int n = 10; n < 14; ++n)
    {
        ASSERT_TRUE(f.library->HasPendingWrite(n) && f.library->HasPendingResponse(n));
    }
    ASSERT_EQ(f.library->MoveDataToMRFRegisters(10, 3, 4), 1u);
    // One send plus four moves. A work-around read added before a move would raise the count and
    // shift the slots decoded below.
    ASSERT_EQ(f.Count(), 5u);
    for (unsigned int k = 0; k < 4; ++k)
    {
        const CGen4EUInstructionDecoder& i = f.Decode(1 + k);
        EXPECT_EQ(i.GetOpCode(), EU_OPCODE_MOV);
        EXPECT_EQ(i.GetAccessMode(), EU_ACCESS_MODE_ALIGN1);
        EXPECT_EQ(i.GetExecutionSize(), 3u);
        EXPECT_EQ(i.GetDstRegisterFile(), EU_REGISTER_FILE_MRF);
        EXPECT_EQ(i.GetDstRegisterNumber(), 3 + k);
        EXPECT_EQ(i.GetDstSubRegisterNumber(), 0u);
        EXPECT_EQ(i.GetDstRegisterType(), EU_REGISTER_TYPE_F);
        EXPECT_EQ(i.GetDstHorizontalStride(), 1u);
        EXPECT_EQ(i.GetSrcRegisterFile(0), EU_REGISTER_FILE_GRF);
        EXPECT_EQ(i.GetSrcRegisterNumber(0), 10 + k);
        EXPECT_EQ(i.GetSrcRegisterType(0), EU_REGISTER_TYPE_F);
        // Encoded regions: vertical stride 3 stands for 4, width 2 for 4 and horizontal stride 1
        // for 1, so eight channels read two rows of four consecutive floats.
        EXPECT_EQ(i.GetSrcVerticalStride(0), 3u); // <4;4,1>
        EXPECT_EQ(i.GetSrcWidth(0), 2u);
        EXPECT_EQ(i.GetSrcHorizontalStride(0), 1u);
    }
    EXPECT_TRUE(f.FlagsClear());
}

// The first move does not depend on the count, so a count of 0 gives the same single instruction
// as a count of 1. A caller with nothing to move has to skip the call itself.
TEST(CGen4VertexShaderKernelLibraryMoves, MoveDataToMRFRegistersAlwaysMovesTheFirst)
{
    VSLibraryFixture f;
    ASSERT_EQ(f.library->MoveDataToMRFRegisters(10, 3, 0), 1u);
    ASSERT_EQ(f.Count(), 1u);
    EXPECT_EQ(f.Decode(0).GetDstRegisterNumber(), 3u);
    EXPECT_EQ(f.Decode(0).GetSrcRegisterNumber(0), 10u);
    // MRF numbers wrap at 256.
    ASSERT_EQ(f.library->MoveDataToMRFRegisters(20, 255, 2), 1u);
    // The stream keeps growing over calls on one library: one move from the call above and two
    // from this one, so slot 2 holds the second move of the pair.
    ASSERT_EQ(f.Count(), 3u);
    EXPECT_EQ(f.Decode(2).GetDstRegisterFile(), EU_REGISTER_FILE_MRF);
    EXPECT_EQ(f.Decode(2).GetDstRegisterNumber(), 0u);
    // Destination 255 + 1 wraps to m0 and must not leave the COMPR4 control set. The source is
    // counted on its own and still steps from g20 to g21.
    EXPECT_FALSE(f.Decode(2).IsCompr4CompressionControl());
    EXPECT_EQ(f.Decode(2).GetSrcRegisterNumber(0), 21u);
}

// The first argument counts flag words, the second is the value and the third the mask control.
// The three calls cover a normal index, index 0 without masking, and an index too large for the
// field.
TEST(CGen4VertexShaderKernelLibraryMoves, MoveToFlagSubregister)
{
    VSLibraryFixture f;
    ASSERT_EQ(f.library->MoveToFlagSubregister(1, 0xFF, EU_MASK_CONTROL_NORMAL), 1u);
    ASSERT_EQ(f.library->MoveToFlagSubregister(0, 0xABCD, EU_MASK_CONTROL_NOMASK), 1u);
    ASSERT_EQ(f.library->MoveToFlagSubregister(17, 1, EU_MASK_CONTROL_NORMAL), 1u);
    ASSERT_EQ(f.Count(), 3u);
    ExpectFlagMove(f.Decode(0), 2, 0x000000FF, EU_MASK_CONTROL_NORMAL);
    ExpectFlagMove(f.Decode(1), 0, 0x0000ABCD, EU_MASK_CONTROL_NOMASK);
    // Index 17 gives byte 34, which does not fit the five-bit sub-register field: 34 & 31 is 2, so
    // the move lands on the same flag word as index 1.
    ExpectFlagMove(f.Decode(2), 34 & 31, 0x00000001, EU_MASK_CONTROL_NORMAL);
}

// The three emitters share one signature, so a table of member pointers runs them through the same
// checks. They differ in channel count, destination type and immediate type.
TEST(CGen4VertexShaderKernelLibraryMoves, ImmediateMoves)
{
    typedef RETVAL (CGen4VertexShaderKernelLibrary::*Emitter)(
        const SKernelProgramRegister&, unsigned int, bool, EU_PREDICATE_CONTROL_ALIGN1, bool,
        unsigned int, EU_MASK_CONTROL);
    struct
    {
        const char* name;
        Emitter emit;
        unsigned int executionSize;
        // The two types differ for MoveImmVF alone: its immediate packs four 8-bit floats into the
        // dword, which the hardware expands to full floats in an F destination.
        EU_REGISTER_TYPE type, immediateType;
    } const kCases[] = {
        {"MoveImmVF", &CGen4VertexShaderKernelLibrary::MoveImmVF, 3, EU_REGISTER_TYPE_F,
         EU_REGISTER_TYPE_VF},
        {"MoveImmUDFourChannels", &CGen4VertexShaderKernelLibrary::MoveImmUDFourChannels, 2,
         EU_REGISTER_TYPE_UD, EU_REGISTER_TYPE_UD},
        {"MoveImmUDOneChannel", &CGen4VertexShaderKernelLibrary::MoveImmUDOneChannel, 0,
         EU_REGISTER_TYPE_UD, EU_REGISTER_TYPE_UD},
    };
    for (const auto& c : kCases)
    {
        VSLibraryFixture f;
        f.SetWa(gfxtest::kWaPendingWriteByte, gfxtest::kWaPendingWriteMask);
        // This call gives each control a value other than its default, and the next one goes back
        // to the defaults. A control that is ignored, or stuck at one value, therefore fails on
        // one of the two instructions.
        ASSERT_EQ((f.library->*c.emit)(Grf(8, 2), 0x30201000, true,
                                       EU_PREDICATE_CONTROL_ALIGN1_ANYV, true, 1,
                                       EU_MASK_CONTROL_NOMASK),
                  1u)
            << c.name;
        ASSERT_EQ((f.library->*c.emit)(Grf(9), 7, false, EU_PREDICATE_CONTROL_ALIGN1_NONE, false, 2,
                                       EU_MASK_CONTROL_NORMAL),
                  1u)
            << c.name;
        const CGen4EUInstructionDecoder& i = f.Decode(0);
        EXPECT_EQ(i.GetOpCode(), EU_OPCODE_MOV) << c.name;
        EXPECT_EQ(i.GetAccessMode(), EU_ACCESS_MODE_ALIGN1) << c.name;
        EXPECT_EQ(i.GetExecutionSize(), c.executionSize) << c.name;
        EXPECT_EQ(i.GetPredicateControlAlign1(), EU_PREDICATE_CONTROL_ALIGN1_ANYV) << c.name;
        EXPECT_TRUE(i.GetPredicateInverse()) << c.name;
        EXPECT_EQ(i.GetFlagRegisterNumber(), 1u) << c.name;
        EXPECT_EQ(i.GetMaskControl(), EU_MASK_CONTROL_NOMASK) << c.name;
        EXPECT_TRUE(i.GetInstructionModifier()) << c.name;
        EXPECT_EQ(i.GetDstRegisterFile(), EU_REGISTER_FILE_GRF) << c.name;
        EXPECT_EQ(i.GetDstRegisterNumber(), 8u) << c.name;
        EXPECT_EQ(i.GetDstRegisterType(), c.type) << c.name;
        // The sub-register of Grf(8, 2) counts elements of the destination type, and the
        // instruction holds bytes: 2 dwords * 4 bytes = 8. F and UD are equally wide, so all three
        // cases agree.
        EXPECT_EQ(i.GetDstSubRegisterNumber(), 8u) << c.name << ": two dwords";
        EXPECT_EQ(i.GetDstHorizontalStride(), 1u) << c.name;
        EXPECT_FALSE(i.GetDstAddressMode()) << c.name;
        EXPECT_EQ(i.GetSrcRegisterFile(0), EU_REGISTER_FILE_IMM) << c.name;
        EXPECT_EQ(i.GetSrcRegisterType(0), c.immediateType) << c.name;
        EXPECT_EQ(i.GetSrcImmediate(), 0x30201000u) << c.name;

        const CGen4EUInstructionDecoder& j = f.Decode(1);
        // Flag 1 set this bit in the first instruction, so a flag of 2 reading back as 0 shows
        // that the argument is not treated as a mere zero or nonzero switch.
        EXPECT_EQ(j.GetFlagRegisterNumber(), 0u) << c.name << ": flag 2 leaves the bit";
        EXPECT_FALSE(j.GetInstructionModifier()) << c.name;
        EXPECT_EQ(j.GetPredicateControlAlign1(), EU_PREDICATE_CONTROL_ALIGN1_NONE) << c.name;
        // Even the one-channel form, which writes a single dword, marks its whole destination
        // register as having a pending write.
        EXPECT_TRUE(f.library->HasPendingWrite(8) && f.library->HasPendingWrite(9)) << c.name;
    }
}

// The source register is named by an address register at run time, so the call takes just the
// destination. It relies on a0 having been filled beforehand, as
// SetAddressRegisterToIndexableRegister does.
TEST(CGen4VertexShaderKernelLibraryMoves, MoveFromIndirectSrc)
{
    VSLibraryFixture f;
    f.SetWa(gfxtest::kWaPendingWriteByte, gfxtest::kWaPendingWriteMask);
    ASSERT_EQ(f.library->MoveFromIndirectSrc(Grf(5, 1)), 1u);
    const CGen4EUInstructionDecoder& i = f.Decode(0);
    EXPECT_EQ(i.GetOpCode(), EU_OPCODE_MOV);
    EXPECT_EQ(i.GetAccessMode(), EU_ACCESS_MODE_ALIGN1);
    EXPECT_EQ(i.GetExecutionSize(), 3u);
    EXPECT_EQ(i.GetDstRegisterNumber(), 5u);
    EXPECT_EQ(i.GetDstRegisterType(), EU_REGISTER_TYPE_UD);
    EXPECT_EQ(i.GetDstSubRegisterNumber(), 4u);
    EXPECT_EQ(i.GetSrcRegisterFile(0), EU_REGISTER_FILE_GRF);
    EXPECT_EQ(i.GetSrcRegisterType(0), EU_REGISTER_TYPE_UD);
    EXPECT_TRUE(i.GetSrcAddressMode(0));
    EXPECT_EQ(i.GetSrcAddressSubRegisterNumber(0), 3u);
    EXPECT_EQ(i.GetSrcAddressImmediate(0), 0u);
    // With VxH each row takes its own address sub-register. Eight channels at width 4 make two
    // rows, the first read through a0.3 and the second through a0.4. The address set-up adds 16
    // bytes to a0.4, so the second row comes from the upper half of its register.
    EXPECT_EQ(i.GetSrcVerticalStride(0), 15u); // VxH
    EXPECT_EQ(i.GetSrcWidth(0), 2u);
    EXPECT_EQ(i.GetSrcHorizontalStride(0), 1u);
    EXPECT_TRUE(f.library->HasPendingWrite(5));
}

// The flag move to f0.n, then a normally and an inversely predicated Align16 mov of src
// through a0.3 and a0.5.
TEST(CGen4VertexShaderKernelLibraryMoves, MoveToIndirectDst)
{
    struct
    {
        SKernelProgramRegister src;
        // n is the flag sub-register, and half the byte offset expected for the source: element 4
        // of a UD register is 4 * 4 = 16, the start of its upper half.
        unsigned int n, half;
    } const kCases[] = {{Grf(7), 0, 0}, {Grf(7, 4), 1, 16}};
    for (const auto& c : kCases)
    {
        VSLibraryFixture f;
        f.SetWa(gfxtest::kWaPendingResponseByte, gfxtest::kWaPendingResponseMask);
        // The send leaves g7 waiting for its response and takes slot 0, so the flag move is in
        // slot 1 and the two predicated movs are in slots 2 and 3.
        ASSERT_EQ(f.library->SendInv(Record(7)), 1u);
        ASSERT_EQ(f.library->MoveToIndirectDst(c.src, c.n), 1u);
        ASSERT_EQ(f.Count(), 4u) << "three instructions, no work-around read";
        // 0x000F sets the flag bits of channels 0 to 3 and clears those of channels 4 to 7, one
        // bit group for each half of the register. NoMask makes the flag value independent of
        // which channels are enabled.
        ExpectFlagMove(f.Decode(1), 2 * c.n, 0x000F, EU_MASK_CONTROL_NOMASK);
        for (unsigned int k = 0; k < 2; ++k)
        {
            const CGen4EUInstructionDecoder& i = f.Decode(2 + k);
            EXPECT_EQ(i.GetOpCode(), EU_OPCODE_MOV);
            EXPECT_EQ(i.GetAccessMode(), EU_ACCESS_MODE_ALIGN16);
            EXPECT_EQ(i.GetExecutionSize(), 3u);
            EXPECT_EQ(i.GetPredicateControlAlign16(), EU_PREDICATE_CONTROL_ALIGN16_NORMAL);
            // The plain predicate passes channels 0 to 3 and the inverse one channels 4 to 7, so
            // together the movs write each enabled channel once, each half through its own
            // address.
            EXPECT_EQ(i.GetPredicateInverse(), k == 1);
            EXPECT_EQ(i.GetFlagRegisterNumber(), c.n);
            EXPECT_EQ(i.GetMaskControl(), EU_MASK_CONTROL_NORMAL);
            EXPECT_EQ(i.GetDstRegisterFile(), EU_REGISTER_FILE_GRF);
            EXPECT_EQ(i.GetDstRegisterType(), EU_REGISTER_TYPE_UD);
            EXPECT_TRUE(i.GetDstAddressMode());
            // The second half goes through a0.5 and not a0.4, because the address set-up has moved
            // a0.4 on by 16 bytes. An Align16 destination already places channels 4 to 7 in the
            // upper half, so that offset would be counted twice.
            EXPECT_EQ(i.GetDstAddressSubRegisterNumber(), k == 0 ? 3u : 5u);
            EXPECT_EQ(i.GetDstAddressImmediate(), 0u);
            // All four components stay enabled, since the choice between the halves is left to the
            // predicate.
            EXPECT_TRUE(i.GetDstChannelWriteMaskX() && i.GetDstChannelWriteMaskY() &&
                        i.GetDstChannelWriteMaskZ() && i.GetDstChannelWriteMaskW());
            EXPECT_EQ(i.GetSrcRegisterFile(0), EU_REGISTER_FILE_GRF);
            EXPECT_EQ(i.GetSrcRegisterNumber(0), 7u);
            EXPECT_EQ(i.GetSrcRegisterType(0), EU_REGISTER_TYPE_UD);
            EXPECT_EQ(i.GetSrcSubRegisterNumber(0), c.half);
            EXPECT_FALSE(i.GetSrcAddressMode(0));
            EXPECT_EQ(i.GetSrcVerticalStride(0), 3u);
            EXPECT_EQ(i.GetSrcChannelSelectX(0), EU_CHANNEL_X);
            EXPECT_EQ(i.GetSrcChannelSelectY(0), EU_CHANNEL_Y);
            EXPECT_EQ(i.GetSrcChannelSelectZ(0), EU_CHANNEL_Z);
            EXPECT_EQ(i.GetSrcChannelSelectW(0), EU_CHANNEL_W);
        }
        EXPECT_FALSE(f.library->HasPendingResponse(7)) << "the movs read src";
    }
}

// The arguments are a base, a scale and an index register. The three instructions scale the index,
// use the result to fetch a word through a0, and then adjust one address for the indirect moves.
TEST(CGen4VertexShaderKernelLibraryMoves, SetAddressRegisterToIndexableRegister)
{
    VSLibraryFixture f;
    f.SetWa(gfxtest::kWaPendingResponseByte, gfxtest::kWaPendingResponseMask);
    ASSERT_EQ(f.library->SendInv(Record(9)), 1u);
    ASSERT_EQ(f.library->SetAddressRegisterToIndexableRegister(64, 2, Grf(9, 1)), 1u);
    ASSERT_EQ(f.Count(), 4u);
    EXPECT_FALSE(f.library->HasPendingResponse(9)) << "the mul reads the index";

    // mul (8) a0.0<1>:uw g9.1<8;4,2>:uw 2:uw
    const CGen4EUInstructionDecoder& mul = f.Decode(1);
    EXPECT_EQ(mul.GetOpCode(), EU_OPCODE_MUL);
    EXPECT_EQ(mul.GetAccessMode(), EU_ACCESS_MODE_ALIGN1);
    EXPECT_EQ(mul.GetExecutionSize(), 3u);
    EXPECT_EQ(mul.GetDstRegisterFile(), EU_REGISTER_FILE_ARF);
    EXPECT_EQ(mul.GetDstArchitectureRegisterType(), EU_ARCHITECTURE_REGISTER_TYPE_ADDRESS);
    EXPECT_EQ(mul.GetDstRegisterType(), EU_REGISTER_TYPE_UW);
    EXPECT_EQ(mul.GetDstSubRegisterNumber(), 0u);
    EXPECT_EQ(mul.GetDstHorizontalStride(), 1u);
    EXPECT_EQ(mul.GetSrcRegisterFile(0), EU_REGISTER_FILE_GRF);
    EXPECT_EQ(mul.GetSrcRegisterNumber(0), 9u);
    EXPECT_EQ(mul.GetSrcRegisterType(0), EU_REGISTER_TYPE_UW);
    EXPECT_EQ(mul.GetSrcSubRegisterNumber(0), 2u);
    // Region <8;4,2> takes every second word, so the eight channels read one word out of each
    // dword of g9. Starting at word 1 they read words 1, 3, 5 and so on up to 15.
    EXPECT_EQ(mul.GetSrcVerticalStride(0), 4u);
    EXPECT_EQ(mul.GetSrcWidth(0), 2u);
    EXPECT_EQ(mul.GetSrcHorizontalStride(0), 2u);
    EXPECT_EQ(mul.GetSrcRegisterFile(1), EU_REGISTER_FILE_IMM);
    EXPECT_EQ(mul.GetSrcRegisterType(1), EU_REGISTER_TYPE_UW);
    EXPECT_EQ(mul.GetSrcImmediate(), 2u);

    // mov (8) a0.0<1>:uw r[a0.0, 64]<VxH; 1,0>:uw
    const CGen4EUInstructionDecoder& mov = f.Decode(2);
    EXPECT_EQ(mov.GetOpCode(), EU_OPCODE_MOV);
    EXPECT_EQ(mov.GetExecutionSize(), 3u);
    EXPECT_EQ(mov.GetDstArchitectureRegisterType(), EU_ARCHITECTURE_REGISTER_TYPE_ADDRESS);
    EXPECT_EQ(mov.GetDstSubRegisterNumber(), 0u);
    EXPECT_EQ(mov.GetSrcRegisterFile(0), EU_REGISTER_FILE_GRF);
    EXPECT_EQ(mov.GetSrcRegisterType(0), EU_REGISTER_TYPE_UW);
    EXPECT_TRUE(mov.GetSrcAddressMode(0));
    EXPECT_EQ(mov.GetSrcAddressSubRegisterNumber(0), 0u);
    // The base is a byte offset into the GRF file, and the mov replaces each scaled index with the
    // word found there. Index 3 at scale 2 gives 6, so the word at byte 64 + 6 = 70, in g2,
    // becomes the address.
    EXPECT_EQ(mov.GetSrcAddressImmediate(0), 64u);
    EXPECT_EQ(mov.GetSrcVerticalStride(0), 15u);
    // VxH with width 1 makes each channel a row of its own: channel n reads through a0.n and
    // overwrites that same a0.n.
    EXPECT_EQ(mov.GetSrcWidth(0), 0u);
    EXPECT_EQ(mov.GetSrcHorizontalStride(0), 0u);

    // add (1) a0.4<1>:uw a0.4<0;1,0>:uw 16:uw { NoMask }
    const CGen4EUInstructionDecoder& add = f.Decode(3);
    EXPECT_EQ(add.GetOpCode(), EU_OPCODE_ADD);
    EXPECT_EQ(add.GetAccessMode(), EU_ACCESS_MODE_ALIGN1);
    EXPECT_EQ(add.GetExecutionSize(), 0u);
    EXPECT_EQ(add.GetMaskControl(), EU_MASK_CONTROL_NOMASK);
    EXPECT_EQ(add.GetDstArchitectureRegisterType(), EU_ARCHITECTURE_REGISTER_TYPE_ADDRESS);
    EXPECT_EQ(add.GetDstRegisterType(), EU_REGISTER_TYPE_UW);
    // Byte 8 is word 4, so this changes a0.4 alone. The scalar source region and single channel
    // keep the other seven addresses as the mov left them.
    EXPECT_EQ(add.GetDstSubRegisterNumber(), 8u);
    EXPECT_EQ(add.GetDstHorizontalStride(), 1u);
    EXPECT_EQ(add.GetSrcRegisterFile(0), EU_REGISTER_FILE_ARF);
    EXPECT_EQ(add.GetSrcArchitectureRegisterType(0), EU_ARCHITECTURE_REGISTER_TYPE_ADDRESS);
    EXPECT_EQ(add.GetSrcSubRegisterNumber(0), 8u);
    EXPECT_EQ(add.GetSrcVerticalStride(0), 0u);
    EXPECT_EQ(add.GetSrcWidth(0), 0u);
    EXPECT_EQ(add.GetSrcHorizontalStride(0), 0u);
    EXPECT_EQ(add.GetSrcRegisterFile(1), EU_REGISTER_FILE_IMM);
    EXPECT_EQ(add.GetSrcRegisterType(1), EU_REGISTER_TYPE_UW);
    // 16 bytes is half a GRF register, the step that MoveFromIndirectSrc needs for its second row.
    EXPECT_EQ(add.GetSrcImmediate(), 16u);

    // The base is a ten-bit field.
    ASSERT_EQ(f.library->SetAddressRegisterToIndexableRegister(1023, 1, Grf(1)), 1u);
    // The second call fills slots 4 to 6 with its mul, mov and add, so the mov is in slot 5. 1023
    // is the largest base ten bits can hold.
    EXPECT_EQ(f.Decode(5).GetSrcAddressImmediate(0), 1023u);
}

// The moves that add several instructions stop at the first failure; nothing leaks.
TEST(CGen4VertexShaderKernelLibraryMoves, MovesUnderAllocationFailure)
{
    // These operations add four, three and three instructions when nothing fails, hence the lower
    // bound of three in the success branch.
    const std::function<RETVAL(CGen4VertexShaderKernelLibrary&)> kOps[] = {
        [](CGen4VertexShaderKernelLibrary& l) { return l.MoveDataToMRFRegisters(10, 3, 4); },
        [](CGen4VertexShaderKernelLibrary& l) { return l.MoveToIndirectDst(Grf(7), 1); },
        [](CGen4VertexShaderKernelLibrary& l)
        { return l.SetAddressRegisterToIndexableRegister(0, 4, Grf(2)); },
    };
    for (const auto& op : kOps)
    {
        gfxtest::ForEachAllocationFailure(
            [&](gfxtest::AllocFailurePoint& p)
            {
                VSLibraryFixture f;
                // The fixture is built before the failure point is armed, so its own allocations
                // do not fail. An ASSERT here leaves the lambda and not the whole test.
                ASSERT_EQ(f.created, 1u);
                p.Arm();
                const RETVAL result = op(*f.library);
                if (p.Disarm())
                {
                    // A failed allocation must come back as 8, unlike the 1 of success, so the
                    // caller can tell that the sequence was not completed.
                    EXPECT_EQ(result, 8u);
                    EXPECT_EQ(f.Count(), 0u) << "the first instruction opens the stream";
                }
                else
                {
                    EXPECT_EQ(result, 1u);
                    EXPECT_GE(f.Count(), 3u);
                }
            });
    }
}
