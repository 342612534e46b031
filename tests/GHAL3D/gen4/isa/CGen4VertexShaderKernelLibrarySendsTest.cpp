// Tests of the vertex-shader kernel library's sends: each send read back through the
// family's decoder (operands, message register, shared function, descriptor), the registers
// each send flags as written, and the block controls that have no message.
//
// Descriptors are checked against values worked out by hand from the descriptor layouts, and
// for the other argument sets against the message-descriptor library called with the
// arguments each send must pass.
#include <cstdint>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/isa/CGen4MessageDescriptorKernelLibrary.h"
#include "GHAL3D/gen4/isa/CGen4VertexShaderKernelLibrary.h"
#include "VertexShaderKernelLibraryTestSupport.h"

using namespace G4HDL;
using namespace GHAL3D;
using gfxtest::Grf;
using gfxtest::Record;
using gfxtest::VSLibraryFixture;

namespace
{
// These arguments are nonzero on purpose of the checks: target 1 and format 2 show up as set bits
// in a descriptor, where a dropped argument would leave zeros.
constexpr DATA_PORT_TARGET_CACHE kTarget1 = static_cast<DATA_PORT_TARGET_CACHE>(1);
constexpr EU_SAMPLER_RETURN_FORMAT kFormat2 = static_cast<EU_SAMPLER_RETURN_FORMAT>(2);
// Function code 11 fills the low four bits of a math descriptor, where it shows as 0xB.
constexpr EU_MATHBOX_FUNCTION kIntDivQuotientRemainder = static_cast<EU_MATHBOX_FUNCTION>(11);

// A record that sets everything a send may or may not take: destination g20, source g4
// negated and absolute, saturate, predicate, flag f0.1, no mask, conditional modifier 3,
// message register 5, partial precision and math saturate.
SSIMD4InstructionData SendRecord()
{
    SSIMD4InstructionData d = Record(20, 4);
    d.Saturate = true;
    // Source modifiers are honoured by some sends and dropped by others. With both set in the
    // record, ExpectRecordSend can tell the two kinds apart through its modifiers argument.
    d.Src0Negate = d.Src0Absolute = true;
    d.PredicateControl = EU_PREDICATE_CONTROL_ALIGN16_NORMAL;
    d.FlagRegister = 1;
    d.MaskControl = EU_MASK_CONTROL_NOMASK;
    // The conditional modifier and the message register share the same instruction bits. Their
    // values here differ, 3 against 5, so a send that kept the modifier would read back the wrong
    // message register.
    d.ConditionalModifier = EU_CONDITIONAL_MODIFIER_G;
    d.MessageRegister = 5;
    // Partial precision and math saturate are descriptor bits 5 and 6, together 0x60, so a
    // floating-point math send made from this record shows them and an integer division must not.
    d.MathPrecision = EU_MATHBOX_PRECISION_PARTIAL;
    d.MathSaturate = EU_MATHBOX_SATURATE_CONTROL_SATURATE;
    return d;
}

// The parts every record send shares: Align16 send of eight channels, the record's controls
// with the message register in place of the conditional modifier, destination g20, source 0
// g4, source 1 the immediate descriptor.
void ExpectRecordSend(const CGen4EUInstructionDecoder& i, bool saturate, bool modifiers,
                      unsigned int sharedFunction, const char* name)
{
    EXPECT_EQ(i.GetOpCode(), EU_OPCODE_SEND) << name;
    EXPECT_EQ(i.GetAccessMode(), EU_ACCESS_MODE_ALIGN16) << name;
    EXPECT_EQ(i.GetExecutionSize(), 3u) << name;
    EXPECT_EQ(i.GetMessageDstRegisterNumber(), 5u) << name;
    EXPECT_EQ(i.GetPredicateControlAlign16(), EU_PREDICATE_CONTROL_ALIGN16_NORMAL) << name;
    EXPECT_EQ(i.GetFlagRegisterNumber(), 1u) << name;
    EXPECT_EQ(i.GetMaskControl(), EU_MASK_CONTROL_NOMASK) << name;
    // Saturate is an argument because the sends differ: the math, sampler and dual-block read
    // sends take it from the record, while the scratch write drops it and is checked without this
    // helper.
    EXPECT_EQ(i.GetInstructionModifier(), saturate) << name;
    EXPECT_EQ(i.GetDstRegisterFile(), EU_REGISTER_FILE_GRF) << name;
    EXPECT_EQ(i.GetDstRegisterNumber(), 20u) << name;
    EXPECT_EQ(i.GetSrcRegisterFile(0), EU_REGISTER_FILE_GRF) << name;
    EXPECT_EQ(i.GetSrcRegisterNumber(0), 4u) << name;
    EXPECT_EQ(i.GetSrcVerticalStride(0), 3u) << name;
    // One flag covers both modifiers, since a send either takes negate and absolute together, as
    // math and sampler sends do, or takes neither, as the dual-block reads do.
    EXPECT_EQ(i.GetSrcModifierNegate(0), modifiers) << name;
    EXPECT_EQ(i.GetSrcModifierAbsolute(0), modifiers) << name;
    EXPECT_EQ(i.GetSrcRegisterFile(1), EU_REGISTER_FILE_IMM) << name;
    EXPECT_EQ(i.GetSrcRegisterType(1), EU_REGISTER_TYPE_UD) << name;
    // The shared function is read from the instruction and not the descriptor, so the check holds
    // for both descriptor forms. The ids used in these tests are 1 for math, 2 for the sampler, 4
    // and 5 for data port reads and writes, and 6 for the URB.
    EXPECT_EQ(i.GetSharedFunctionId(), sharedFunction) << name;
}

// Registers first .. first + count - 1 flagged by the send, the next one not.
void ExpectResponseRegisters(const VSLibraryFixture& f, unsigned int first, unsigned int count,
                             const char* name)
{
    for (unsigned int n = 0; n < count; ++n)
    {
        EXPECT_TRUE(f.library->HasPendingResponse(first + n)) << name << " g" << first + n;
    }
    EXPECT_FALSE(f.library->HasPendingResponse(first + count)) << name;
    // Checking the neighbours on both sides pins the exact range. The first register must be at
    // least 1, as first - 1 would wrap for g0, and the neighbours must not have been flagged by an
    // earlier send in the same test.
    EXPECT_FALSE(f.library->HasPendingResponse(first - 1)) << name;
}
} // namespace

// Each named math send must choose its function code, its message and response lengths and its
// register marking by itself, since the caller passes just the record. The table lists what each
// one has to choose.
TEST(CGen4VertexShaderKernelLibrarySends, MathSends)
{
    typedef RETVAL (CGen4VertexShaderKernelLibrary::*Emitter)(const SSIMD4InstructionData&);
    struct
    {
        const char* name;
        Emitter emit;
        // The count of flagged registers is kept apart from the response length: they agree for
        // these sends, but the marking follows the function, as the generic sends below show.
        unsigned int function, mlen, rlen, written;
        bool integer;
    } const kCases[] = {
        {"SendInv", &CGen4VertexShaderKernelLibrary::SendInv, 1, 1, 1, 1, false},
        {"SendLog", &CGen4VertexShaderKernelLibrary::SendLog, 2, 1, 1, 1, false},
        {"SendExp", &CGen4VertexShaderKernelLibrary::SendExp, 3, 1, 1, 1, false},
        {"SendSqrt", &CGen4VertexShaderKernelLibrary::SendSqrt, 4, 1, 1, 1, false},
        {"SendRsq", &CGen4VertexShaderKernelLibrary::SendRsq, 5, 1, 1, 1, false},
        {"SendSin", &CGen4VertexShaderKernelLibrary::SendSin, 6, 1, 1, 1, false},
        {"SendCos", &CGen4VertexShaderKernelLibrary::SendCos, 7, 1, 1, 1, false},
        {"SendSinCos", &CGen4VertexShaderKernelLibrary::SendSinCos, 8, 1, 2, 2, false},
        {"SendPow", &CGen4VertexShaderKernelLibrary::SendPow, 10, 2, 1, 1, false},
        {"SendIntDivQuotientRemainder",
         &CGen4VertexShaderKernelLibrary::SendIntDivQuotientRemainder, 11, 2, 2, 2, true},
        {"SendIntDivQuotient", &CGen4VertexShaderKernelLibrary::SendIntDivQuotient, 12, 2, 1, 1,
         true},
        {"SendIntDivRemainder", &CGen4VertexShaderKernelLibrary::SendIntDivRemainder, 13, 2, 1, 1,
         true},
    };
    // Families 3 and 7 stand for the two descriptor forms, which put the message and response
    // lengths in different bits.
    for (unsigned int family : {3u, 7u})
    {
        for (const auto& c : kCases)
        {
            VSLibraryFixture f(family);
            f.SetWa(gfxtest::kWaPendingResponseByte, gfxtest::kWaPendingResponseMask);
            SSIMD4InstructionData d = SendRecord();
            if (c.integer)
            {
                // A signed destination type makes the division signed. The floating-point cases
                // keep the type that the record came with.
                d.DstType = EU_REGISTER_TYPE_D;
            }
            ASSERT_EQ((f.library->*c.emit)(d), 1u) << c.name;
            ASSERT_EQ(f.Count(), 1u) << c.name;
            const CGen4EUInstructionDecoder& i = f.Decode(0);
            ExpectRecordSend(i, true, true, 1, c.name);
            // Floating-point functions pass the record's precision and math saturate, the
            // integer divisions the signedness of the destination and neither of those.
            const EU_MATHBOX_FUNCTION function = static_cast<EU_MATHBOX_FUNCTION>(c.function);
            // The expected value comes from the fixture's own descriptor library, so this checks
            // which arguments the send passes. The bit layouts themselves are checked by the
            // hand-worked values in the next test.
            const unsigned int expected =
                c.integer ? f.library->MessageDescriptors()->Mathbox(
                                c.mlen, c.rlen, function, EU_MATHBOX_INTEGER_TYPE_SIGNED,
                                EU_MATHBOX_PRECISION_FULL, EU_MATHBOX_SATURATE_CONTROL_NONE,
                                EU_MATHBOX_DATA_TYPE_DEFAULT)
                          : f.library->MessageDescriptors()->Mathbox(
                                c.mlen, c.rlen, function, EU_MATHBOX_INTEGER_TYPE_UNSIGNED,
                                EU_MATHBOX_PRECISION_PARTIAL, EU_MATHBOX_SATURATE_CONTROL_SATURATE,
                                EU_MATHBOX_DATA_TYPE_DEFAULT);
            EXPECT_EQ(i.GetSrcImmediate(), expected) << c.name << " family " << family;
            ExpectResponseRegisters(f, 20, c.written, c.name);
        }
    }
}

// Descriptors worked out by hand: first form 23:20 mlen, 19:16 rlen, 27:24 function 1; core
// family 7 28:25 mlen, 24:20 rlen, header 0; function in 3:0, integer type 4, precision 5,
// saturate 6.
TEST(CGen4VertexShaderKernelLibrarySends, MathDescriptorsByHand)
{
    {
        VSLibraryFixture f(3);
        ASSERT_EQ(f.library->SendPow(SendRecord()), 1u);
        // Function 1 gives 0x01000000, mlen 2 gives 0x00200000, rlen 1 gives 0x00010000, saturate
        // 0x40, precision 0x20 and power 0xA, which add up to 0x0121006A.
        EXPECT_EQ(f.Decode(0).GetSrcImmediate(), 0x0121006Au);
        SSIMD4InstructionData d = SendRecord();
        d.DstType = EU_REGISTER_TYPE_D;
        ASSERT_EQ(f.library->SendIntDivQuotientRemainder(d), 1u);
        // The low byte is 0x10 for signed plus 0xB for the function. The record still asks for
        // partial precision and saturate, but 0x60 is missing because integer divisions ignore
        // both.
        EXPECT_EQ(f.Decode(1).GetSrcImmediate(), 0x0122001Bu);
        d.DstType = EU_REGISTER_TYPE_UD;
        ASSERT_EQ(f.library->SendMathUnitIntDivSIMD4x2(kIntDivQuotientRemainder, 2, 2, d), 1u);
        // The generic send with the same function and lengths differs from the value above by bit
        // 4 alone: the UD destination makes the division unsigned, so 0x1B becomes 0x0B.
        EXPECT_EQ(f.Decode(2).GetSrcImmediate(), 0x0122000Bu);
        ASSERT_EQ(f.library->SendSinCos(Record(20)), 1u);
        // A plain record leaves precision and saturate at zero, so the low byte is just function
        // 8. The two results of sine-cosine show as rlen 2 in bits 19:16.
        EXPECT_EQ(f.Decode(3).GetSrcImmediate(), 0x01120008u);
    }
    {
        VSLibraryFixture f(7);
        ASSERT_EQ(f.library->SendPow(SendRecord()), 1u);
        // In the second form mlen 2 << 25 is 0x04000000 and rlen 1 << 20 is 0x00100000, while the
        // low byte 0x6A matches the first form.
        EXPECT_EQ(f.Decode(0).GetSrcImmediate(), 0x0410006Au);
        // This descriptor has no shared function in bits 27:24, which now hold message length
        // bits, so the id has to be found in the instruction itself.
        EXPECT_EQ(f.Decode(0).GetSharedFunctionId(), 1u);
    }
}

// The generic math sends take the function's second register only for sine-cosine and the
// quotient-remainder division, whatever the response length given.
TEST(CGen4VertexShaderKernelLibrarySends, GenericMathSendsMarkTheSecondRegisterByFunction)
{
    VSLibraryFixture f;
    f.SetWa(gfxtest::kWaPendingResponseByte, gfxtest::kWaPendingResponseMask);
    // The response length of 2 goes against what a power returns. One flagged register shows that
    // the marking does not follow that argument.
    ASSERT_EQ(f.library->SendMathUnitFSIMD4x2(EU_MATHBOX_FUNCTION_POW, 2, 2, Record(20)), 1u);
    ExpectResponseRegisters(f, 20, 1, "pow with two response registers");
    // The four sends share one fixture and their flags add up, so the destinations lie ten
    // registers apart. That keeps the neighbour checks of one send away from the registers of
    // another.
    ASSERT_EQ(f.library->SendMathUnitFSIMD4x2(EU_MATHBOX_FUNCTION_SINCOS, 1, 2, Record(30)), 1u);
    ExpectResponseRegisters(f, 30, 2, "sine-cosine");
    ASSERT_EQ(f.library->SendMathUnitIntDivSIMD4x2(kIntDivQuotientRemainder, 2, 2, Record(40)), 1u);
    ExpectResponseRegisters(f, 40, 2, "quotient and remainder");
    ASSERT_EQ(f.library->SendMathUnitIntDivSIMD4x2(EU_MATHBOX_FUNCTION_INT_DIV_QUOTIENT, 2, 2,
                                                   Record(50)),
              1u);
    ExpectResponseRegisters(f, 50, 1, "quotient");
}

// The scratch read takes no binding table index, so its signature differs from the other two.
// Lambdas bring all three to one shape, and the table records the index that each must put into
// its descriptor.
TEST(CGen4VertexShaderKernelLibrarySends, OWordDualBlockReads)
{
    typedef std::function<RETVAL(CGen4VertexShaderKernelLibrary&,
                                 EU_DATA_PORT_OWORD_DUAL_BLOCK_CONTROL,
                                 const SSIMD4InstructionData&)>
        Emitter;
    struct
    {
        const char* name;
        Emitter emit;
        // The first two pass on the caller's index 7. The scratch read supplies 255 by itself.
        unsigned int bindingTableIndex;
    } const kCases[] = {
        {"SendDataPortReadOWordDualBlock",
         [](CGen4VertexShaderKernelLibrary& l, EU_DATA_PORT_OWORD_DUAL_BLOCK_CONTROL c,
            const SSIMD4InstructionData& d)
         { return l.SendDataPortReadOWordDualBlock(7, kTarget1, c, d); },
         7},
        {"SendConstantBufferReadOWordDualBlock",
         [](CGen4VertexShaderKernelLibrary& l, EU_DATA_PORT_OWORD_DUAL_BLOCK_CONTROL c,
            const SSIMD4InstructionData& d)
         { return l.SendConstantBufferReadOWordDualBlock(7, kTarget1, c, d); },
         7},
        {"SendScratchSpaceReadOWordDualBlock",
         [](CGen4VertexShaderKernelLibrary& l, EU_DATA_PORT_OWORD_DUAL_BLOCK_CONTROL c,
            const SSIMD4InstructionData& d)
         { return l.SendScratchSpaceReadOWordDualBlock(kTarget1, c, d); },
         255},
    };
    for (unsigned int family : {3u, 4u, 7u})
    {
        for (const auto& c : kCases)
        {
            // Controls 0 and 2 ask for one and four OWords per block. They are the two that have a
            // message; the refusal test covers 1, 3, 4 and 0xFF.
            for (unsigned int control : {0u, 2u})
            {
                VSLibraryFixture f(family);
                f.SetWa(gfxtest::kWaPendingResponseByte, gfxtest::kWaPendingResponseMask);
                const auto ctl = static_cast<EU_DATA_PORT_OWORD_DUAL_BLOCK_CONTROL>(control);
                ASSERT_EQ(c.emit(*f.library, ctl, SendRecord()), 1u) << c.name;
                ASSERT_EQ(f.Count(), 1u) << c.name;
                // A dual block returns one OWord of each of its two blocks in a 32-byte register,
                // so one OWord per block fills one register and four fill four.
                const unsigned int rlen = control == 0 ? 1 : 4;
                const CGen4EUInstructionDecoder& i = f.Decode(0);
                // Saturate is carried over from the record, but its negate and absolute are not,
                // so the source must read back without modifiers.
                ExpectRecordSend(i, true, false, 4, c.name);
                EXPECT_EQ(i.GetSrcImmediate(),
                          f.library->MessageDescriptors()->DataPortRead(
                              2, rlen, true, EU_DATA_PORT_READ_MESSAGE_TYPE_OWORD_DUAL_BLOCK,
                              control, false, kTarget1, c.bindingTableIndex))
                    << c.name << " family " << family << " control " << control;
                ExpectResponseRegisters(f, 20, rlen, c.name);
            }
        }
    }
    // Gen4_0 by hand: 7:0 binding table 7, 11:8 control 2, 13:12 type 1, 15:14 target 1,
    // 19:16 rlen 4, 23:20 mlen 2, 27:24 function 4.
    VSLibraryFixture f(3);
    ASSERT_EQ(f.library->SendDataPortReadOWordDualBlock(
                  7, kTarget1, EU_DATA_PORT_OWORD_DUAL_BLOCK_CONTROL_4OWORDS, SendRecord()),
              1u);
    // From the top: function 4, mlen 2, rlen 4, then 0x5 for target 1 (0x4) plus type 1 (0x1),
    // control 2 and index 0x07.
    EXPECT_EQ(f.Decode(0).GetSrcImmediate(), 0x04245207u);
}

TEST(CGen4VertexShaderKernelLibrarySends, ScratchSpaceWrite)
{
    for (unsigned int family : {3u, 7u})
    {
        for (unsigned int control : {0u, 2u})
        {
            // The destination file decides whether a response is asked for: file 0 with register 0
            // is the null register and gives rlen 0, while file 1 is the GRF and gives rlen 1.
            for (unsigned int file : {0u, 1u})
            {
                VSLibraryFixture f(family);
                SSIMD4InstructionData d = SendRecord();
                d.Dst.RegisterFile = file;
                if (file == 0)
                {
                    d.Dst.RegisterNumber = 0; // the null register
                }
                const auto ctl = static_cast<EU_DATA_PORT_OWORD_DUAL_BLOCK_CONTROL>(control);
                ASSERT_EQ(f.library->SendScratchSpaceWriteOWordDualBlock(ctl, d, true), 1u);
                const CGen4EUInstructionDecoder& i = f.Decode(0);
                EXPECT_EQ(i.GetOpCode(), EU_OPCODE_SEND);
                // The record has saturate set, as it has negate and absolute. The write must clear
                // all three, so these checks would catch a control copied over by mistake.
                EXPECT_FALSE(i.GetInstructionModifier()) << "never saturates";
                EXPECT_FALSE(i.GetSrcModifierNegate(0));
                EXPECT_FALSE(i.GetSrcModifierAbsolute(0));
                EXPECT_EQ(i.GetMessageDstRegisterNumber(), 5u);
                EXPECT_EQ(i.GetSharedFunctionId(), 5u);
                EXPECT_EQ(i.GetDstRegisterFile(), file);
                // The data comes on top of two other message registers, the same two that a
                // dual-block read sends: 2 + 1 = 3 for one OWord per block and 2 + 4 = 6 for four.
                const unsigned int mlen = control == 0 ? 3 : 6;
                const unsigned int rlen = file == 1 ? 1 : 0;
                EXPECT_EQ(i.GetSrcImmediate(),
                          f.library->MessageDescriptors()->DataPortWrite(
                              mlen, rlen, true, true, false,
                              EU_DATA_PORT_WRITE_MESSAGE_TYPE_OWORD_DUAL_BLOCK, control, 255))
                    << family << " " << control << " " << file;
            }
        }
    }
    // Gen4_0 by hand, into a GRF register: 7:0 255, 11:8 control 2, 14:12 type 1, 15 b15,
    // 19:16 rlen 1, 23:20 mlen 6, 27:24 function 5.
    VSLibraryFixture f(3);
    ASSERT_EQ(f.library->SendScratchSpaceWriteOWordDualBlock(
                  EU_DATA_PORT_OWORD_DUAL_BLOCK_CONTROL_4OWORDS, SendRecord(), true),
              1u);
    // From the top: function 5, mlen 6, rlen 1, then 0x9 for bit 15 (0x8) plus type 1 (0x1),
    // control 2 and index 0xFF.
    EXPECT_EQ(f.Decode(0).GetSrcImmediate(), 0x056192FFu);
}

// Block controls without a message are refused; nothing is added.
TEST(CGen4VertexShaderKernelLibrarySends, BlockControlsWithoutAMessageAreRefused)
{
    VSLibraryFixture f;
    // The values lie between, just above and far above the accepted controls 0 and 2. A plain
    // upper bound would let 1 through, so the check has to go by the individual value.
    for (unsigned int control : {1u, 3u, 4u, 0xFFu})
    {
        const auto dual = static_cast<EU_DATA_PORT_OWORD_DUAL_BLOCK_CONTROL>(control);
        EXPECT_EQ(f.library->SendDataPortReadOWordDualBlock(1, kTarget1, dual, SendRecord()), 2u);
        EXPECT_EQ(f.library->SendConstantBufferReadOWordDualBlock(1, kTarget1, dual, SendRecord()),
                  2u);
        EXPECT_EQ(f.library->SendScratchSpaceReadOWordDualBlock(kTarget1, dual, SendRecord()), 2u);
        EXPECT_EQ(f.library->SendScratchSpaceWriteOWordDualBlock(dual, SendRecord(), false), 2u);
    }
    // Single-block reads accept controls 0 to 4, so 5 is the first one refused. The all-ones value
    // covers a control that would read as -1 if it were taken as signed.
    for (unsigned int control : {5u, 0xFFFFFFFFu})
    {
        const auto block = static_cast<EU_DATA_PORT_OWORD_BLOCK_CONTROL>(control);
        EXPECT_EQ(f.library->SendDataPortReadOWordBlock(1, kTarget1, block, Grf(20), Grf(1), 1),
                  2u);
        EXPECT_EQ(
            f.library->SendConstantBufferReadOWordBlock(1, kTarget1, block, Grf(20), Grf(1), 1),
            2u);
    }
    // One count after all the calls is enough, because the stream does not shrink between them: a
    // single instruction added by any refused send would show here.
    EXPECT_EQ(f.Count(), 0u);
}

// The two SIMD4x2 samples have the same response length and message type. What sets them apart in
// the descriptor is the message length, 3 for the _l_c form and 2 for the _l form.
TEST(CGen4VertexShaderKernelLibrarySends, Samplers)
{
    typedef RETVAL (CGen4VertexShaderKernelLibrary::*Emitter)(
        unsigned int, unsigned int, EU_SAMPLER_RETURN_FORMAT, const SSIMD4InstructionData&);
    struct
    {
        const char* name;
        Emitter emit;
        unsigned int mlen;
    } const kCases[] = {
        {"SendSampleSIMD4x2_l_c", &CGen4VertexShaderKernelLibrary::SendSampleSIMD4x2_l_c, 3},
        {"SendSample_l", &CGen4VertexShaderKernelLibrary::SendSample_l, 2},
    };
    // Family 6 is included to show that the first descriptor form still holds there. The sampler
    // descriptor changes at family 7.
    for (unsigned int family : {3u, 6u, 7u})
    {
        for (const auto& c : kCases)
        {
            VSLibraryFixture f(family);
            // The arguments are binding table index 9, sampler 5 and return format 2, all
            // different, so two swapped arguments would change the descriptor.
            ASSERT_EQ((f.library->*c.emit)(9, 5, kFormat2, SendRecord()), 1u) << c.name;
            const CGen4EUInstructionDecoder& i = f.Decode(0);
            // The first-generation descriptor carries the function on families 3 and 6; on
            // family 7 the descriptor is 0 and the function lies in the instruction.
            ExpectRecordSend(i, true, true, 2, c.name);
            const unsigned int expected =
                family == 7
                    ? 0u
                    : f.library->MessageDescriptors()->Sampler(
                          c.mlen, 1, static_cast<EU_SAMPLER_MESSAGE_TYPE>(1), kFormat2, 5, 9);
            EXPECT_EQ(i.GetSrcImmediate(), expected) << c.name << " family " << family;
        }
    }
    // Gen4_0 by hand: 7:0 binding table 9, 11:8 sampler 5, 13:12 format 2, 15:14 type 1,
    // 19:16 rlen 1, 23:20 mlen 3, 27:24 function 2.
    VSLibraryFixture f(3);
    ASSERT_EQ(f.library->SendSampleSIMD4x2_l_c(9, 5, kFormat2, SendRecord()), 1u);
    // From the top: function 2, mlen 3, rlen 1, then 0x6 for type 1 (0x4) plus format 2 (0x2),
    // sampler 5 and index 0x09.
    EXPECT_EQ(f.Decode(0).GetSrcImmediate(), 0x02316509u);
}

// These sends take explicit registers in place of a record, so their controls are fixed: Align1,
// sixteen channels, no mask and no predicate. Both emitters must give the same instruction and
// descriptor.
TEST(CGen4VertexShaderKernelLibrarySends, OWordBlockReadsWithExplicitRegisters)
{
    typedef RETVAL (CGen4VertexShaderKernelLibrary::*Emitter)(
        unsigned int, DATA_PORT_TARGET_CACHE, EU_DATA_PORT_OWORD_BLOCK_CONTROL,
        const SKernelProgramRegister&, const SKernelProgramRegister&, unsigned int);
    const Emitter kEmitters[] = {&CGen4VertexShaderKernelLibrary::SendDataPortReadOWordBlock,
                                 &CGen4VertexShaderKernelLibrary::SendConstantBufferReadOWordBlock};
    // Registers returned, indexed by the block control. Controls 0 and 1 read a single OWord,
    // control 2 reads two, 3 reads four and 4 reads eight. At two OWords to a register that makes
    // 1, 1, 1, 2 and 4.
    const unsigned int kResponse[5] = {1, 1, 1, 2, 4};
    for (unsigned int family : {3u, 7u})
    {
        for (Emitter emit : kEmitters)
        {
            for (unsigned int control = 0; control <= 4; ++control)
            {
                VSLibraryFixture f(family);
                f.SetWa(gfxtest::kWaPendingResponseByte, gfxtest::kWaPendingResponseMask);
                const auto ctl = static_cast<EU_DATA_PORT_OWORD_BLOCK_CONTROL>(control);
                // Index 3, message register 6, destination g20.2 and source g1.1. The nonzero
                // sub-registers test the scaling to bytes: at two bytes to a word they become 4
                // and 2.
                ASSERT_EQ((f.library->*emit)(3, kTarget1, ctl, Grf(20, 2), Grf(1, 1), 6), 1u);
                const CGen4EUInstructionDecoder& i = f.Decode(0);
                EXPECT_EQ(i.GetOpCode(), EU_OPCODE_SEND);
                EXPECT_EQ(i.GetAccessMode(), EU_ACCESS_MODE_ALIGN1);
                // Encoded 4 is sixteen channels, which with word operands spans one whole 32-byte
                // register.
                EXPECT_EQ(i.GetExecutionSize(), 4u);
                EXPECT_EQ(i.GetMaskControl(), EU_MASK_CONTROL_NOMASK);
                EXPECT_EQ(i.GetPredicateControlAlign1(), EU_PREDICATE_CONTROL_ALIGN1_NONE);
                EXPECT_EQ(i.GetMessageDstRegisterNumber(), 6u);
                EXPECT_EQ(i.GetSharedFunctionId(), 4u);
                EXPECT_EQ(i.GetDstRegisterFile(), EU_REGISTER_FILE_GRF);
                EXPECT_EQ(i.GetDstRegisterType(), EU_REGISTER_TYPE_UW);
                EXPECT_EQ(i.GetDstRegisterNumber(), 20u);
                EXPECT_EQ(i.GetDstSubRegisterNumber(), 4u) << "two unsigned words";
                EXPECT_EQ(i.GetDstHorizontalStride(), 1u);
                EXPECT_FALSE(i.GetDstAddressMode());
                EXPECT_EQ(i.GetSrcRegisterType(0), EU_REGISTER_TYPE_UW);
                EXPECT_EQ(i.GetSrcRegisterNumber(0), 1u);
                EXPECT_EQ(i.GetSrcSubRegisterNumber(0), 2u);
                EXPECT_EQ(i.GetSrcVerticalStride(0), 5u); // <16;16,1>
                EXPECT_EQ(i.GetSrcWidth(0), 4u);
                EXPECT_EQ(i.GetSrcHorizontalStride(0), 1u);
                EXPECT_EQ(i.GetSrcRegisterFile(1), EU_REGISTER_FILE_IMM);
                EXPECT_EQ(i.GetSrcRegisterType(1), EU_REGISTER_TYPE_UD);
                EXPECT_EQ(i.GetSrcImmediate(), f.library->MessageDescriptors()->DataPortRead(
                                                   1, kResponse[control], true,
                                                   EU_DATA_PORT_READ_MESSAGE_TYPE_OWORD_BLOCK,
                                                   control, false, kTarget1, 3))
                    << family << " " << control;
                // The marking starts at g20 and covers whole registers. The destination's
                // sub-register does not shift it.
                ExpectResponseRegisters(f, 20, kResponse[control], "OWord block");
            }
        }
    }
}

// Unlike the record-based samples, this one runs in Align1 with eight channels, and its saturate
// comes in as an argument instead of a record field.
TEST(CGen4VertexShaderKernelLibrarySends, SIMD8SampleWithExplicitRegisters)
{
    for (unsigned int family : {3u, 7u})
    {
        for (bool saturate : {false, true})
        {
            VSLibraryFixture f(family);
            f.SetWa(gfxtest::kWaPendingResponseByte, gfxtest::kWaPendingResponseMask);
            ASSERT_EQ(f.library->SendSampleSIMD8_l_c(9, 5, kFormat2, Grf(30), Grf(2), 2, saturate),
                      1u);
            const CGen4EUInstructionDecoder& i = f.Decode(0);
            EXPECT_EQ(i.GetOpCode(), EU_OPCODE_SEND);
            EXPECT_EQ(i.GetAccessMode(), EU_ACCESS_MODE_ALIGN1);
            EXPECT_EQ(i.GetExecutionSize(), 3u);
            EXPECT_EQ(i.GetMaskControl(), EU_MASK_CONTROL_NORMAL);
            // Both values are run, so a saturate bit that is fixed on or off fails one of the two
            // passes.
            EXPECT_EQ(i.GetInstructionModifier(), saturate);
            EXPECT_EQ(i.GetMessageDstRegisterNumber(), 2u);
            EXPECT_EQ(i.GetSharedFunctionId(), 2u);
            EXPECT_EQ(i.GetDstRegisterType(), EU_REGISTER_TYPE_UD);
            EXPECT_EQ(i.GetDstRegisterNumber(), 30u);
            EXPECT_EQ(i.GetSrcRegisterType(0), EU_REGISTER_TYPE_UD);
            EXPECT_EQ(i.GetSrcRegisterNumber(0), 2u);
            EXPECT_EQ(i.GetSrcVerticalStride(0), 4u); // <8;8,1>
            EXPECT_EQ(i.GetSrcWidth(0), 3u);
            EXPECT_EQ(i.GetSrcHorizontalStride(0), 1u);
            // The eight-channel message is longer in both directions, mlen 6 and rlen 4, because
            // each of the four result components fills a register of its own. Family 7 again
            // expects a zero descriptor.
            const unsigned int expected =
                family == 7 ? 0u
                            : f.library->MessageDescriptors()->Sampler(
                                  6, 4, static_cast<EU_SAMPLER_MESSAGE_TYPE>(1), kFormat2, 5, 9);
            EXPECT_EQ(i.GetSrcImmediate(), expected);
            ExpectResponseRegisters(f, 30, 4, "SIMD8 sample");
        }
    }
}

// A URB write sends its payload from message registers and may end the thread. The two cases hold
// the same request in the two descriptor forms.
TEST(CGen4VertexShaderKernelLibrarySends, URBWrite)
{
    // 31 eot, 27:24 function 6 (first form) or 19 header (family 7), 23:20 or 28:25 mlen 3,
    // 15 b15, 14 b14, 11:10 swizzle 1, 9:4 offset 5.
    const struct
    {
        unsigned int family;
        // Both share 0x80000000 for the end of thread and 0xC450 below. In between, family 3 has
        // function 6 and mlen 3 << 20, giving 0x0630, while family 7 has mlen 3 << 25 and the
        // header bit 19, giving 0x0608.
        uint32_t descriptor;
    } kCases[] = {{3, 0x8630C450u}, {7, 0x8608C450u}};
    for (const auto& c : kCases)
    {
        VSLibraryFixture f(c.family);
        f.SetWa(gfxtest::kWaPendingResponseByte, gfxtest::kWaPendingResponseMask);
        // g0 is made to wait on purpose: it is the source of the write below, and most other
        // instructions that read a waiting register would clear its flag.
        ASSERT_EQ(f.library->SendInv(Record(0)), 1u); // g0 now waits to be read
        ASSERT_EQ(f.library->SendDataToURB(Grf(40), Grf(0), 3, 0, 5, true, true, false, 1), 1u);
        ASSERT_EQ(f.Count(), 2u) << "the payload source is not read for the work-around";
        const CGen4EUInstructionDecoder& i = f.Decode(1);
        EXPECT_EQ(i.GetOpCode(), EU_OPCODE_SEND);
        EXPECT_EQ(i.GetAccessMode(), EU_ACCESS_MODE_ALIGN1);
        EXPECT_EQ(i.GetExecutionSize(), 3u);
        EXPECT_EQ(i.GetMessageDstRegisterNumber(), 1u);
        EXPECT_EQ(i.GetSharedFunctionId(), 6u);
        EXPECT_EQ(i.GetDstRegisterType(), EU_REGISTER_TYPE_UD);
        EXPECT_EQ(i.GetDstRegisterNumber(), 40u);
        EXPECT_EQ(i.GetSrcRegisterNumber(0), 0u);
        EXPECT_EQ(i.GetSrcVerticalStride(0), 4u);
        EXPECT_EQ(i.GetSrcImmediate(), c.descriptor);
        EXPECT_TRUE(i.GetEndOfThread());
        // The response length bits are zero in both descriptors, yet the destination g40 is still
        // flagged as one register.
        ExpectResponseRegisters(f, 40, 1, "URB write");
        // The flag on g0 survives the send that names it, so a later instruction that does read g0
        // still finds it pending.
        EXPECT_TRUE(f.library->HasPendingResponse(0)) << "the source is no read register";
    }
}

// The record's conditional modifier never reaches a send: bits 27:24 hold the message
// register, the modifier's bits included.
TEST(CGen4VertexShaderKernelLibrarySends, MessageRegisterReplacesTheConditionalModifier)
{
    VSLibraryFixture f;
    SSIMD4InstructionData d = SendRecord();
    // All four modifier bits are set while the message register is 2, binary 0010. If the register
    // were merely OR-ed into the field, it would read back as 15, so the field has to be cleared
    // first.
    d.ConditionalModifier = static_cast<EU_CONDITIONAL_MODIFIER>(0xF);
    d.MessageRegister = 2;
    ASSERT_EQ(f.library->SendLog(d), 1u);
    // The second send takes another path than the math send, through the data port, so both kinds
    // are covered by the loop below.
    ASSERT_EQ(f.library->SendDataPortReadOWordDualBlock(
                  1, kTarget1, EU_DATA_PORT_OWORD_DUAL_BLOCK_CONTROL_1OWORD, d),
              1u);
    for (unsigned int k = 0; k < 2; ++k)
    {
        EXPECT_EQ(f.Decode(k).GetMessageDstRegisterNumber(), 2u);
        // The decoder reads the same four bits under both names, so asking for the conditional
        // modifier returns the message register number 2.
        EXPECT_EQ(f.Decode(k).GetConditionalModifier(), static_cast<EU_CONDITIONAL_MODIFIER>(2));
    }
}
