// Tests of the interpreter's sends on hand-made images, with descriptors from the driver's
// message-descriptor library of each descriptor form (core families 3, 4 and 7): URB writes
// with their flags, handles and payload, allocation and FF_SYNC responses, the end of the
// thread, the math-box functions (through the implied move of source 0), data-port OWord
// block writes and reads over the scratch array, the DWord scattered write of the running
// channels, the constant loads' reads (OWord block of
// one OWord to four registers, dual block, DWord scattered) over constant surfaces per
// binding-table index, and the system-routine request.
#include <cmath>
#include <functional>
#include <cstring>

#include <gtest/gtest.h>

#include "../isa/KernelLibraryTestSupport.h"
#include "EUTestKernel.h"

using namespace G4HDL;
using namespace GHAL3D;
using namespace gfxtest;
using namespace gfxtest::eutest;

namespace
{
// A zero control is passed to each URB write in this file, so the descriptors differ in lengths,
// offset, flags and opcode but not in swizzling.
const EU_URB_SWIZZLE_CONTROL kNoSwizzle = EU_URB_SWIZZLE_CONTROL(0);
// A float only approximates pi, so the sine of kPi is close to zero but not equal to it. That is
// why the math results are compared with a tolerance.
const float kPi = 3.14159265358979f;

// Parameterised by core family, so a TEST_P body runs once per family listed below. The bodies
// share one pattern: assemble sends with CTestKernel, seed registers in a CEUInterpreter, run,
// then check the run status, the registers and the message log. No state is carried between tests.
class EUInterpreterMessages : public ::testing::TestWithParam<unsigned int>
{
protected:
    unsigned int Family() const { return GetParam(); }
};

// GoogleTest runs the TEST_P bodies only through this instantiation. A family added here runs
// through all of them, including their branches on Family().
INSTANTIATE_TEST_SUITE_P(Families, EUInterpreterMessages, ::testing::Values(3u, 4u, 7u));

} // namespace

// Checks how each descriptor field and header dword lands in the logged message, and that the
// end-of-thread flag stops the run at the send.
TEST_P(EUInterpreterMessages, UrbWriteEndsTheThread)
{
    CTestKernel k(Family());
    // The arguments are execution size, destination, first message register and shared function.
    // The descriptor asks for three registers (m2 to m4), no response and URB offset 4. Its four
    // flags are end of thread, complete, used and allocate, in that order, and the first two are
    // set.
    k.Send(8, Null(UD), 2, 6,
           k.Descriptors().UrbWrite(3, 0, 4, true, true, false, false, kNoSwizzle,
                                    EU_URB_OPCODE_WRITE));
    NoMask(k.Op(EU_OPCODE_MOV, 1, R(9, UD), ImmUD(1))); // never reached
    CEUInterpreter eu(Family());
    // m2 is the header, with the URB handle in dword 0. m3 and m4 are the two payload rows, given
    // distinct values so that a swapped register or dword shows up.
    eu.SetMRF<uint32_t>(2, 0, {0x55, 1, 7, 0, 0, 0, 0, 0});
    eu.SetMRF<uint32_t>(3, 0, {10, 11, 12, 13, 14, 15, 16, 17});
    eu.SetMRF<uint32_t>(4, 0, {20, 21, 22, 23, 24, 25, 26, 27});
    ASSERT_EQ(k.Run(eu), EU_RUN_END_OF_THREAD) << eu.Error();
    // r9 would hold 1 if execution had continued past the send, so 0 shows that the MOV did not
    // run.
    EXPECT_EQ(eu.GRF<uint32_t>(9, 0), 0u);
    ASSERT_EQ(eu.Messages().size(), 1u);
    const SEUMessage& m = eu.Messages()[0];
    EXPECT_EQ(m.Kind, EU_MESSAGE_URB_WRITE);
    EXPECT_EQ(m.Offset, 0u);
    EXPECT_EQ(m.SharedFunction, 6u);
    EXPECT_EQ(m.MessageRegister, 2u);
    EXPECT_EQ(m.MessageLength, 3u);
    EXPECT_EQ(m.ResponseLength, 0u);
    // Rows leaves out the header: three message registers less one give two rows.
    EXPECT_EQ(m.Rows(), 2u);
    EXPECT_EQ(m.UrbOffset, 4u);
    EXPECT_TRUE(m.EndOfThread);
    EXPECT_TRUE(m.Complete);
    EXPECT_FALSE(m.Used);
    EXPECT_FALSE(m.Allocate);
    EXPECT_EQ(m.Handle(), 0x55u);
    // Dword takes a register counted from the start of the message and a dword within it. (0, 2)
    // is m2.2 = 7, (1, 0) is m3.0 = 10 and (2, 7) is m4.7 = 27.
    EXPECT_EQ(m.Dword(0, 2), 7u);
    EXPECT_EQ(m.Dword(1, 0), 10u);
    EXPECT_EQ(m.Dword(2, 7), 27u);
}

// Chains three sends so that a handle returned by one is used by the next. It covers both where
// responses are written and the order in which handles are handed out.
TEST_P(EUInterpreterMessages, AllocationAndFFSyncResponses)
{
    CTestKernel k(Family());
    // FF_SYNC (a plain allocating write on the first descriptor form, which has no opcode).
    k.Send(8, R(10, UD), 2, 6,
           k.Descriptors().UrbWrite(1, 1, 0, false, false, false, true, kNoSwizzle,
                                    EU_URB_OPCODE_FF_SYNC));
    // An allocating write (GetURBHandle), then a completing write that allocates the next.
    k.Send(8, R(11, UD), 2, 6,
           k.Descriptors().UrbWrite(1, 1, 0, false, false, false, true, kNoSwizzle,
                                    EU_URB_OPCODE_WRITE));
    // The third send takes its handle from m2.0, which still holds 0x55. Copying the second
    // response over m2 makes the third message write to the handle just allocated.
    NoMask(k.Op(EU_OPCODE_MOV, 8, M(2, UD), R(11, UD)));
    k.Send(8, R(12, UD), 2, 6,
           k.Descriptors().UrbWrite(2, 1, 0, false, true, true, true, kNoSwizzle,
                                    EU_URB_OPCODE_WRITE));
    CEUInterpreter eu(Family());
    // Allocations count up from this handle by one. Descriptor forms without FF_SYNC spend 0x100
    // on the first send, so the second gets 0x101 and the third 0x102. With FF_SYNC they get 0x100
    // and 0x101.
    eu.SetNextURBHandle(0x100);
    // The reply is set for all families but shows up only on family 7. It takes no handle from the
    // allocation counter.
    eu.SetFFSyncReply(0x80000012);
    // Dwords 2 and 3 carry 7 and 9 because the response is expected to return them behind the
    // handle, as in {0x100, 0, 7, 9}.
    eu.SetMRF<uint32_t>(2, 0, {0x55, 0, 7, 9, 0, 0, 0, 0});
    ASSERT_EQ(k.Run(eu), EU_RUN_END_OF_KERNEL) << eu.Error();
    ASSERT_EQ(eu.Messages().size(), 3u);
    const bool ffSync = Family() == 7;
    EXPECT_EQ(eu.Messages()[0].Kind, ffSync ? EU_MESSAGE_FF_SYNC : EU_MESSAGE_URB_WRITE);
    const uint32_t first = ffSync ? 0x80000012u : 0x100u;
    const uint32_t next = ffSync ? 0x100u : 0x101u;
    EXPECT_EQ(eu.GRF<uint32_t>(10, 0, 4), V<uint32_t>({first, 0, 7, 9}));
    EXPECT_EQ(eu.GRF<uint32_t>(11, 0, 4), V<uint32_t>({next, 0, 7, 9}));
    EXPECT_EQ(eu.Messages()[1].ReturnedHandle, next);
    const SEUMessage& last = eu.Messages()[2];
    // The logged handle comes from the copied m2, so it must equal the second send's response and
    // not the original 0x55.
    EXPECT_EQ(last.Handle(), next);
    EXPECT_TRUE(last.Complete && last.Used && last.Allocate);
    EXPECT_EQ(last.Rows(), 1u);
    // A message that completes one handle and allocates another logs both: Handle() is the one
    // written and ReturnedHandle the new one, for example 0x100 and 0x101 on family 7.
    EXPECT_EQ(last.ReturnedHandle, next + 1);
    EXPECT_EQ(eu.GRF<uint32_t>(12, 0), next + 1);
}

TEST_P(EUInterpreterMessages, MathFunctions)
{
    const struct
    {
        EU_MATHBOX_FUNCTION Function;
        // X is the first operand, Y the second and Expected the result, one value per channel. Y
        // stays empty for functions of one operand, and the loop derives the message length from
        // that.
        std::vector<float> X, Y, Expected;
    } cases[] = {
        {EU_MATHBOX_FUNCTION_INV, {1, -2, 4, 0.5f}, {}, {1, -0.5f, 0.25f, 2}},
        {EU_MATHBOX_FUNCTION_LOG, {1, 2, 8, 0.5f}, {}, {0, 1, 3, -1}},
        {EU_MATHBOX_FUNCTION_EXP, {0, 1, 3, -1}, {}, {1, 2, 8, 0.5f}},
        {EU_MATHBOX_FUNCTION_SQRT, {0, 1, 16, 0.25f}, {}, {0, 1, 4, 0.5f}},
        {EU_MATHBOX_FUNCTION_RSQ, {1, 4, 16, 0.25f}, {}, {1, 0.5f, 0.25f, 2}},
        {EU_MATHBOX_FUNCTION_SIN, {0, kPi / 2, kPi, -kPi / 2}, {}, {0, 1, 0, -1}},
        {EU_MATHBOX_FUNCTION_COS, {0, kPi / 2, kPi, 2 * kPi}, {}, {1, 0, -1, 1}},
        {EU_MATHBOX_FUNCTION_POW, {2, 3, 4, 9}, {10, 2, 0.5f, 0.5f}, {1024, 9, 2, 3}},
    };
    // LOG and EXP are base 2, so their rows mirror each other: log of 8 is 3 and exp of 3 is 8.
    // POW raises X to Y, as in 9 to the 0.5 = 3.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "function " << c.Function);
        // One message register holds X. POW is the one function here with a second operand, which
        // needs a second register, m2.
        const unsigned int mlen = c.Y.empty() ? 1 : 2;
        // A new kernel and interpreter for each case keep the log at one message and stop
        // registers of an earlier function from reaching the next.
        CTestKernel k(Family());
        k.Send(4, R(6, F), 1, 1,
               k.Descriptors().Mathbox(mlen, 1, c.Function, EU_MATHBOX_INTEGER_TYPE_UNSIGNED,
                                       EU_MATHBOX_PRECISION_FULL, EU_MATHBOX_SATURATE_CONTROL_NONE,
                                       EU_MATHBOX_DATA_TYPE_DEFAULT),
               R(3, F));
        CEUInterpreter eu(Family());
        // X is put in r3 and not in m1: the send names r3 as source 0 and must move it into m1
        // itself before the function reads it.
        eu.SetGRF<float>(3, 0, c.X);
        // The implied move covers just the first operand, so Y has to be in m2 before the run.
        eu.SetMRF<float>(2, 0, c.Y);
        ASSERT_EQ(k.Run(eu), EU_RUN_END_OF_KERNEL) << eu.Error();
        EXPECT_EQ(eu.MRF<float>(1, 0, 4), c.X) << "source 0 moved into the message register";
        for (unsigned int i = 0; i < 4; ++i)
        {
            // The tolerance grows with results above 1: 1024 may be off by about 0.01. Zero,
            // negative and small results use the plain 1e-5, because fmax never goes below 1.
            EXPECT_NEAR(eu.GRF<float>(6, i), c.Expected[i], 1e-5 * std::fmax(1.0f, c.Expected[i]))
                << "channel " << i;
        }
        ASSERT_EQ(eu.Messages().size(), 1u);
        EXPECT_EQ(eu.Messages()[0].Kind, EU_MESSAGE_MATH);
        EXPECT_EQ(eu.Messages()[0].MathFunction, unsigned(c.Function));
    }
}

// Covers the math forms that differ from one float result per channel: a two-register response,
// signed integer operands, and a single channel writing one dword in the middle of a register.
TEST_P(EUInterpreterMessages, MathSincosIntegerDivisionAndAScalarResult)
{
    auto math = [](CTestKernel& k, unsigned int mlen, unsigned int rlen, EU_MATHBOX_FUNCTION f,
                   EU_MATHBOX_INTEGER_TYPE type)
    {
        return k.Descriptors().Mathbox(mlen, rlen, f, type, EU_MATHBOX_PRECISION_FULL,
                                       EU_MATHBOX_SATURATE_CONTROL_NONE,
                                       EU_MATHBOX_DATA_TYPE_DEFAULT);
    };
    CTestKernel k(Family());
    // The response length of 2 makes room for both results: sines go to r6 and cosines to r7.
    k.Send(2, R(6, F), 1, 1,
           math(k, 1, 2, EU_MATHBOX_FUNCTION_SINCOS, EU_MATHBOX_INTEGER_TYPE_UNSIGNED), R(3, F));
    // The divisors in r9 are moved into m4 by the send, while m5 must already hold the dividends.
    // The remainder send below repeats the move and reuses the same m5.
    k.Send(4, R(8, D), 4, 1,
           math(k, 2, 1, EU_MATHBOX_FUNCTION_INT_DIV_QUOTIENT, EU_MATHBOX_INTEGER_TYPE_SIGNED),
           R(9, D));
    k.Send(4, R(10, D), 4, 1,
           math(k, 2, 1, EU_MATHBOX_FUNCTION_INT_DIV_REMAINDER, EU_MATHBOX_INTEGER_TYPE_SIGNED),
           R(9, D));
    // The reciprocal of one dword into one dword: reciprocal (1) r11.3 <- 1 / r12.7.
    k.Send(1, R(11, F, 3), 1, 1,
           math(k, 1, 1, EU_MATHBOX_FUNCTION_INV, EU_MATHBOX_INTEGER_TYPE_UNSIGNED),
           R(12, F, 7).Region(0, 1, 0));
    CEUInterpreter eu(Family());
    eu.SetGRF<float>(3, 0, {0, kPi / 2});
    // Divisors in operand 0 (m4), dividends in operand 1 (m5).
    eu.SetGRF<int32_t>(9, 0, {2, 2, -3, 10});
    // Mixed signs fix the rounding: -7 / 2 gives -3 with remainder -1, so the quotient is cut
    // towards zero and the remainder takes the dividend's sign.
    eu.SetMRF<int32_t>(5, 0, {7, -7, 9, 100});
    // The nines mark r11 so that a result written to any dword other than r11.3 is noticed.
    eu.SetGRF<float>(11, 0, {9, 9, 9, 9, 9, 9, 9, 9});
    // The scalar source region reads r12.7 = 8, giving 1 / 8 = 0.125 in r11.3.
    eu.SetGRF<float>(12, 7, {8});
    ASSERT_EQ(k.Run(eu), EU_RUN_END_OF_KERNEL) << eu.Error();
    EXPECT_NEAR(eu.GRF<float>(6, 0), 0.0f, 1e-6);
    EXPECT_NEAR(eu.GRF<float>(6, 1), 1.0f, 1e-6);
    EXPECT_NEAR(eu.GRF<float>(7, 0), 1.0f, 1e-6) << "the cosines one register on";
    EXPECT_NEAR(eu.GRF<float>(7, 1), 0.0f, 1e-6);
    EXPECT_EQ(eu.GRF<int32_t>(8, 0, 4), V({3, -3, -3, 10}));
    EXPECT_EQ(eu.GRF<int32_t>(10, 0, 4), V({1, -1, 0, 0}));
    EXPECT_EQ(eu.GRF<float>(11, 0, 8), V<float>({9, 9, 9, 0.125f, 9, 9, 9, 9}));
}

// Writes 64 bytes to scratch, then reads 64 bytes from an address 32 lower, so the read half
// overlaps the written block.
TEST_P(EUInterpreterMessages, DataPortBlockWriteAndRead)
{
    CTestKernel k(Family());
    // m0 is the header, with the byte offset in dword 2, and m1 and m2 are the data. Control 3
    // selects four OWords, which is those 64 bytes.
    k.Send(16, Null(UW), 0, 5,
           k.Descriptors().DataPortWrite(3, 0, true, false, false,
                                         EU_DATA_PORT_WRITE_MESSAGE_TYPE_OWORD_BLOCK, 3, 0));
    // Both messages use m0 as header, so the offset has to change inside the kernel, after the
    // write has gone out at 64 and before the read.
    NoMask(k.Op(EU_OPCODE_MOV, 1, M(0, UD, 2), ImmUD(32)));
    k.Send(16, R(20, UW), 0, 4,
           k.Descriptors().DataPortRead(1, 2, true, EU_DATA_PORT_READ_MESSAGE_TYPE_OWORD_BLOCK, 3,
                                        false, DATA_PORT_TARGET_CACHE(1), 0));
    CEUInterpreter eu(Family());
    eu.SetScratchSize(256);
    eu.SetMRF<uint32_t>(0, 2, {64});
    eu.SetMRF<uint32_t>(1, 0, {1, 2, 3, 4, 5, 6, 7, 8});
    eu.SetMRF<uint32_t>(2, 0, {9, 10, 11, 12, 13, 14, 15, 16});
    ASSERT_EQ(k.Run(eu), EU_RUN_END_OF_KERNEL) << eu.Error();
    std::vector<uint32_t> scratch(64);
    std::memcpy(scratch.data(), eu.Scratch().data(), 256);
    for (uint32_t i = 0; i < 16; ++i)
    {
        // Byte offset 64 is dword 16, so the sixteen values 1 to 16 fill dwords 16 to 31.
        EXPECT_EQ(scratch[16 + i], i + 1) << "dword " << 16 + i;
    }
    // Dwords 15 and 32 border the block on each side. They must keep their zeros, which catches a
    // write that is shifted or too long.
    EXPECT_EQ(scratch[15], 0u);
    EXPECT_EQ(scratch[32], 0u);
    // The read at byte 32 returns the zeros before the block and its first half.
    EXPECT_EQ(eu.GRF<uint32_t>(20, 0, 8), V<uint32_t>({0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(eu.GRF<uint32_t>(21, 0, 8), V<uint32_t>({1, 2, 3, 4, 5, 6, 7, 8}));
    ASSERT_EQ(eu.Messages().size(), 2u);
    EXPECT_EQ(eu.Messages()[0].Kind, EU_MESSAGE_DATA_PORT_WRITE);
    // The log keeps the offset as it was when each message was sent: 64 here and 32 for the read,
    // although both came from m0.2.
    EXPECT_EQ(eu.Messages()[0].GlobalOffset, 64u);
    EXPECT_EQ(eu.Messages()[0].MessageControl, 3u);
    EXPECT_EQ(eu.Messages()[1].Kind, EU_MESSAGE_DATA_PORT_READ);
    EXPECT_EQ(eu.Messages()[1].GlobalOffset, 32u);
    EXPECT_EQ(eu.Messages()[1].SharedFunction, 4u);
}

TEST_P(EUInterpreterMessages, DataPortScatteredWriteStoresOnlyTheRunningChannels)
{
    // Sixteen channels (control 3: header m1, offsets m2 and m3, data m4 and m5) and eight
    // (control 2: header m6, offsets m7, data m8); channels 1 and 9 do not run, and scratch
    // keeps their dwords (0xEE bytes).
    CTestKernel k(Family());
    k.Send(16, Null(UW), 1, 5,
           k.Descriptors().DataPortWrite(5, 0, true, false, false,
                                         EU_DATA_PORT_WRITE_MESSAGE_TYPE_DWORD_SCATTERED, 3, 0xFF));
    k.Send(8, Null(UW), 6, 5,
           k.Descriptors().DataPortWrite(3, 0, true, false, false,
                                         EU_DATA_PORT_WRITE_MESSAGE_TYPE_DWORD_SCATTERED, 2, 0xFF));
    CEUInterpreter eu(Family());
    eu.SetScratchSize(256);
    // A non-zero fill makes a skipped channel distinguishable from one that wrote zero.
    std::memset(eu.Scratch().data(), 0xEE, 256);
    std::vector<uint32_t> offsets(16), data(16);
    for (uint32_t c = 0; c < 16; ++c)
    {
        // Reversed offsets tie each value to its own channel: channel 0 stores 100 at byte 60 and
        // channel 15 stores 115 at byte 0. Storing in channel order would fail.
        offsets[c] = 4 * (15 - c); // in reverse
        data[c] = 100 + c;
    }
    // A register holds eight dwords, so sixteen channels need two registers of offsets followed by
    // two of data.
    eu.SetMRF<uint32_t>(2, 0, std::vector<uint32_t>(offsets.begin(), offsets.begin() + 8));
    eu.SetMRF<uint32_t>(3, 0, std::vector<uint32_t>(offsets.begin() + 8, offsets.end()));
    eu.SetMRF<uint32_t>(4, 0, std::vector<uint32_t>(data.begin(), data.begin() + 8));
    eu.SetMRF<uint32_t>(5, 0, std::vector<uint32_t>(data.begin() + 8, data.end()));
    eu.SetMRF<uint32_t>(7, 0, {128, 132, 136, 140, 144, 148, 152, 156});
    eu.SetMRF<uint32_t>(8, 0, {200, 201, 202, 203, 204, 205, 206, 207});
    // Bits 1 and 9 are clear. The eight-channel send uses the low byte, 0xFD, so there channel 1
    // alone is off.
    eu.SetDispatchMask(0xFDFD);
    ASSERT_EQ(k.Run(eu), EU_RUN_END_OF_KERNEL) << eu.Error();
    std::vector<uint32_t> scratch(64);
    std::memcpy(scratch.data(), eu.Scratch().data(), 256);
    for (uint32_t c = 0; c < 16; ++c)
    {
        // Channels 1 and 9 would have written dwords 14 and 6, which therefore keep the fill.
        EXPECT_EQ(scratch[15 - c], c == 1 || c == 9 ? 0xEEEEEEEEu : 100 + c) << "channel " << c;
    }
    for (uint32_t c = 0; c < 8; ++c)
    {
        // Offsets start at byte 128, which is dword 32. Channel 1's dword 33 keeps the fill, and
        // dword 40, just past the eight, must too.
        EXPECT_EQ(scratch[32 + c], c == 1 ? 0xEEEEEEEEu : 200 + c) << "channel " << c;
    }
    EXPECT_EQ(scratch[40], 0xEEEEEEEEu);
    ASSERT_EQ(eu.Messages().size(), 2u);
    EXPECT_EQ(eu.Messages()[0].Kind, EU_MESSAGE_DATA_PORT_WRITE);
    EXPECT_EQ(eu.Messages()[0].MessageControl, 3u);

    // A message of the wrong length, and an offset past the scratch array.
    CTestKernel shortMessage(Family());
    // Control 3 needs five registers: a header, two of offsets and two of data. With a length of 3
    // the message must end the run with an error that names both numbers.
    shortMessage.Send(
        16, Null(UW), 1, 5,
        shortMessage.Descriptors().DataPortWrite(
            3, 0, true, false, false, EU_DATA_PORT_WRITE_MESSAGE_TYPE_DWORD_SCATTERED, 3, 0xFF));
    CEUInterpreter refusing(Family());
    refusing.SetScratchSize(256);
    EXPECT_EQ(shortMessage.Run(refusing), EU_RUN_ERROR);
    EXPECT_NE(refusing.Error().find("scattered write of control 3 in a message of 3 registers"),
              std::string::npos)
        << refusing.Error();
    CTestKernel outside(Family());
    outside.Send(
        8, Null(UW), 6, 5,
        outside.Descriptors().DataPortWrite(
            3, 0, true, false, false, EU_DATA_PORT_WRITE_MESSAGE_TYPE_DWORD_SCATTERED, 2, 0xFF));
    CEUInterpreter small(Family());
    small.SetScratchSize(64);
    // Seven offsets lie within the 64 bytes. The last one, 64, is the first byte past the end, so
    // a single running channel is enough to refuse the message.
    small.SetMRF<uint32_t>(7, 0, {0, 4, 8, 12, 16, 20, 24, 64});
    EXPECT_EQ(outside.Run(small), EU_RUN_ERROR);
    EXPECT_NE(small.Error().find("scattered write of bytes 64+4 outside the 64-byte scratch"),
              std::string::npos)
        << small.Error();
}

TEST_P(EUInterpreterMessages, ConstantSurfaceReadsOfEveryLoadForm)
{
    // Binding-table index 3 holds dwords 100, 101, ... (128 bytes); 0xFF the scratch array,
    // dwords 500, 501, ... Every read has its own message registers.
    auto read = [&](CTestKernel& k, unsigned int n, unsigned int dst, unsigned int m,
                    unsigned int mlen, unsigned int rlen, EU_DATA_PORT_READ_MESSAGE_TYPE type,
                    unsigned int control, unsigned int bti)
    {
        // Shared function 4 is the data-port read. The execution size matters to the scattered
        // form, where a channel that is off leaves its dword of the response unwritten.
        k.Send(n, R(dst, UD), m, 4,
               k.Descriptors().DataPortRead(mlen, rlen, true, type, control, false,
                                            DATA_PORT_TARGET_CACHE(3), bti));
    };
    const EU_DATA_PORT_READ_MESSAGE_TYPE block = EU_DATA_PORT_READ_MESSAGE_TYPE_OWORD_BLOCK;
    const EU_DATA_PORT_READ_MESSAGE_TYPE dual = EU_DATA_PORT_READ_MESSAGE_TYPE_OWORD_DUAL_BLOCK;
    const EU_DATA_PORT_READ_MESSAGE_TYPE scattered = EU_DATA_PORT_READ_MESSAGE_TYPE_DWORD_SCATTERED;
    CTestKernel k(Family());
    read(k, 8, 20, 1, 1, 1, block, 2, 3);     // one register at byte 32
    read(k, 8, 21, 2, 1, 1, block, 1, 3);     // one OWord at byte 16 into the high half
    read(k, 8, 22, 3, 1, 1, block, 0, 0xFF);  // one OWord of scratch into the low half
    // A dual-block read uses two message registers, a header and then the offsets. Dwords 0 and 4
    // of the second give the byte offsets of the two blocks.
    read(k, 8, 23, 4, 2, 1, dual, 0, 3);      // blocks at 48 and 0
    read(k, 8, 24, 6, 2, 4, dual, 2, 3);      // four OWords at 0 and at 64
    read(k, 8, 28, 8, 2, 1, scattered, 2, 3); // eight dwords
    read(k, 16, 30, 10, 3, 2, scattered, 3, 3);
    CEUInterpreter eu(Family());
    std::vector<uint32_t> constants(32);
    std::vector<uint32_t> scratch(16);
    for (uint32_t i = 0; i < 32; ++i)
    {
        constants[i] = 100 + i;
    }
    for (uint32_t i = 0; i < 16; ++i)
    {
        scratch[i] = 500 + i;
    }
    std::vector<uint8_t> bytes(128);
    std::memcpy(bytes.data(), constants.data(), 128);
    // The surface is 128 bytes long, the limit that the refused reads further down run into.
    ASSERT_TRUE(eu.SetConstantSurface(3, bytes));
    EXPECT_FALSE(eu.SetConstantSurface(0xFF, bytes)) << "0xFF is the scratch array";
    eu.SetScratchSize(64);
    std::memcpy(eu.Scratch().data(), scratch.data(), 64);
    // Block reads take their offset from dword 2 of the header. The dual and scattered reads take
    // theirs from the registers after the header, which is why m5, m7, m9, m11 and m12 are filled
    // below.
    eu.SetMRF<uint32_t>(1, 2, {32});
    eu.SetMRF<uint32_t>(2, 2, {16});
    eu.SetMRF<uint32_t>(3, 2, {0});
    eu.SetMRF<uint32_t>(5, 0, {48, 0, 0, 0, 0, 0, 0, 0});
    eu.SetMRF<uint32_t>(7, 0, {0, 0, 0, 0, 64, 0, 0, 0});
    // The offsets are out of order, repeat 40 and include 124, the last dword of the surface.
    // Dividing by 4 gives the result: 124 reads 131, 40 reads 110 twice and 64 reads 116.
    eu.SetMRF<uint32_t>(9, 0, {124, 0, 4, 8, 40, 40, 64, 12});
    eu.SetMRF<uint32_t>(11, 0, {0, 4, 8, 12, 16, 20, 24, 28});
    eu.SetMRF<uint32_t>(12, 0, {32, 36, 40, 44, 48, 52, 56, 60});
    // The sevens show what a read leaves alone: the low half of r21, the high half of r22 and the
    // last dword of r31.
    for (unsigned int r = 21; r <= 31; ++r)
    {
        eu.SetGRF<uint32_t>(r, 0, std::vector<uint32_t>(8, 7));
    }
    // The low eight bits are all set, so the eight-channel reads are unaffected. Channel 15 asks
    // for byte 60, which holds 115, but r31.7 must stay 7.
    eu.SetDispatchMask(0x7FFF); // channel 15 of the sixteen-channel read does not run
    ASSERT_EQ(k.Run(eu), EU_RUN_END_OF_KERNEL) << eu.Error();
    EXPECT_EQ(eu.GRF<uint32_t>(20, 0, 8), V<uint32_t>({108, 109, 110, 111, 112, 113, 114, 115}));
    EXPECT_EQ(eu.GRF<uint32_t>(21, 0, 8), V<uint32_t>({7, 7, 7, 7, 104, 105, 106, 107}));
    EXPECT_EQ(eu.GRF<uint32_t>(22, 0, 8), V<uint32_t>({500, 501, 502, 503, 7, 7, 7, 7}));
    EXPECT_EQ(eu.GRF<uint32_t>(23, 0, 8), V<uint32_t>({112, 113, 114, 115, 100, 101, 102, 103}));
    for (uint32_t r = 0; r < 4; ++r)
    {
        // Each response register pairs an OWord of the first block with one of the second. The
        // second block starts at byte 64, dword 16, hence 116. Register r25 holds 104 to 107 and
        // 120 to 123.
        const uint32_t a = 100 + 4 * r;
        const uint32_t b = 116 + 4 * r;
        EXPECT_EQ(eu.GRF<uint32_t>(24 + r, 0, 8),
                  V<uint32_t>({a, a + 1, a + 2, a + 3, b, b + 1, b + 2, b + 3}))
            << "register " << 24 + r;
    }
    EXPECT_EQ(eu.GRF<uint32_t>(28, 0, 8), V<uint32_t>({131, 100, 101, 102, 110, 110, 116, 103}));
    EXPECT_EQ(eu.GRF<uint32_t>(30, 0, 8), V<uint32_t>({100, 101, 102, 103, 104, 105, 106, 107}));
    EXPECT_EQ(eu.GRF<uint32_t>(31, 0, 8), V<uint32_t>({108, 109, 110, 111, 112, 113, 114, 7}));
    ASSERT_EQ(eu.Messages().size(), 7u);
    EXPECT_EQ(eu.Messages()[0].BindingTableIndex, 3u);
    EXPECT_EQ(eu.Messages()[0].GlobalOffset, 32u);
    EXPECT_EQ(eu.Messages()[3].MessageControl, 0u);
    EXPECT_EQ(eu.Messages()[6].MessageControl, 3u);

    // Outside the surface, a write through it, and the seam with a dual-block read.
    struct SRefused
    {
        const char* name;
        // Each case assembles its own message into the kernel it is given, so reads and writes fit
        // in one table.
        std::function<void(CTestKernel&)> kernel;
        // Part of the expected error text. The run must fail for this reason and not just fail.
        const char* error;
    };
    // The first case reads 64 bytes at 112 and the second has one channel at 128, both past the
    // 128 bytes. The write is refused for its binding-table index, and the last case for a control
    // other than the 0 and 2 used above.
    const SRefused refused[] = {
        {"a block read past the surface's end",
         [&](CTestKernel& b) { read(b, 8, 20, 1, 1, 2, block, 3, 3); },
         "data-port read of bytes 112+64 outside the 128-byte constant surface"},
        {"a scattered read past the surface's end",
         [&](CTestKernel& b) { read(b, 8, 20, 8, 2, 1, scattered, 2, 3); },
         "data-port read of bytes 128+4 outside the 128-byte constant surface"},
        {"a write through the constant surface",
         [&](CTestKernel& b)
         {
             b.Send(16, Null(UW), 1, 5,
                    b.Descriptors().DataPortWrite(2, 0, true, false, false,
                                                  EU_DATA_PORT_WRITE_MESSAGE_TYPE_OWORD_BLOCK, 2,
                                                  3));
         },
         "data-port write through binding-table index 3, a constant surface"},
        {"a dual-block read of control 1",
         [&](CTestKernel& b) { read(b, 8, 20, 4, 2, 1, dual, 1, 3); },
         "dual-block read of control 1, message length 2, response length 1"},
    };
    for (const SRefused& c : refused)
    {
        SCOPED_TRACE(c.name);
        CTestKernel bad(Family());
        c.kernel(bad);
        CEUInterpreter refusing(Family());
        ASSERT_TRUE(refusing.SetConstantSurface(3, bytes));
        // One set of registers serves all cases: m1.2 is the block offset and m9.0 the first
        // scattered offset. Each kernel uses the one its message points at.
        refusing.SetMRF<uint32_t>(1, 2, {112});
        refusing.SetMRF<uint32_t>(9, 0, {128});
        EXPECT_EQ(bad.Run(refusing), EU_RUN_ERROR);
        EXPECT_NE(refusing.Error().find(c.error), std::string::npos) << refusing.Error();
    }
}

// Runs a routine generated by the kernel library instead of a hand-built send, and checks that its
// request appears in the message log.
TEST_P(EUInterpreterMessages, SystemRoutineRequestIsLogged)
{
    LibraryFixture f(Family());
    ASSERT_EQ(f.initialized, 1u);
    ASSERT_EQ(f.library->AddIStackOverflow(16, false), 1u);
    CEUInterpreter eu(Family());
    // r0.6 starts with 0x40 so the test can see that the routine adds its reason to bits already
    // there: 0x40 combined with 0x02000000 gives the expected 0x02000040.
    eu.SetGRF<uint32_t>(0, 6, {0x40});
    // The interpreter is given the stream the library wrote into, with the used size as the length
    // of the kernel.
    ASSERT_TRUE(eu.Load(f.stream->GetLinearAddress(), f.stream->GetUsedSpace())) << eu.Error();
    ASSERT_EQ(eu.Run(), EU_RUN_END_OF_KERNEL) << eu.Error();
    ASSERT_EQ(eu.Messages().size(), 1u);
    const SEUMessage& m = eu.Messages()[0];
    EXPECT_EQ(m.Kind, EU_MESSAGE_SYSTEM_ROUTINE_REQUEST);
    // An instruction takes 16 bytes, so offset 16 places the request at the second instruction of
    // the routine.
    EXPECT_EQ(m.Offset, 16u);
    EXPECT_EQ(m.Reasons, 0x02000040u) << "r0.6: the if-stack overflow reasons";
    EXPECT_EQ(eu.ARF<uint32_t>(0x80, 1), 0x20000000u) << "cr0.1: the request bit";
}

// A plain TEST has no parameter, so the family is fixed at 7. It is registered without the
// Families prefix and does not mix with the parameterised suite.
TEST(EUInterpreterMessages, MaskedOffSendsNothing)
{
    CTestKernel k(7);
    k.Send(8, Null(UD), 2, 6,
           k.Descriptors().UrbWrite(1, 0, 0, false, false, false, false, kNoSwizzle,
                                    EU_URB_OPCODE_WRITE))
        .SetPredicateControl(EU_PREDICATE_CONTROL_ALIGN1_NORMAL);
    CEUInterpreter eu(7);
    // The flag's set bits belong to channels 8 to 15, while the send has eight channels, 0 to 7.
    // With none enabled the send is skipped, logs nothing, and the run goes on to the end of the
    // kernel.
    eu.SetFlag(0, 0xFF00); // no bit of channels 0-7
    ASSERT_EQ(k.Run(eu), EU_RUN_END_OF_KERNEL) << eu.Error();
    EXPECT_TRUE(eu.Messages().empty());
}

namespace
{
// A seam that serves URB and data-port messages from its own records, as the stand-in GPU
// does: handles from 0x40 up, FF_SYNC 0x9, reads of bytes equal to their offset, and a refusal
// of any write at offset 0.
class CRecordingSharedFunctions : public IEUSharedFunctions
{
public:
    // Records the handle from the message header, then replaces the caller's handle if the message
    // allocates. The first allocation returns 0x40 and the next 0x41. Without the allocate flag
    // the handle is left as it came in.
    bool UrbWrite(const SEUMessage& message, uint32_t& handle, std::string&) override
    {
        writes.push_back(message.Handle());
        handle = message.Allocate ? m_Next++ : handle;
        return true;
    }
    // Gives a fixed reply and adds nothing to the records, so an FF_SYNC can be told apart from a
    // URB write.
    bool FFSync(const SEUMessage&, uint32_t& handle, std::string&) override
    {
        handle = 0x9;
        return true;
    }
    bool DataPortRead(const SEUMessage& message, uint8_t* response, size_t size,
                      std::string&) override
    {
        for (size_t i = 0; i < size; ++i)
        {
            // The cast keeps the low byte, so the pattern repeats after 256 bytes.
            response[i] = uint8_t(message.GlobalOffset + i);
        }
        return true;
    }
    bool DataPortWrite(const SEUMessage& message, const uint8_t*, size_t size,
                       std::string& error) override
    {
        // Returning false with a text in error is how this class refuses a message. The byte count
        // is not changed in that case.
        if (message.GlobalOffset == 0)
        {
            error = "no surface at offset 0";
            return false;
        }
        written += size;
        return true;
    }
    std::vector<uint32_t> writes;
    size_t written = 0;

private:
    // Starts well away from the 0x100 given to the interpreter in the test, so a returned handle
    // shows which side supplied it.
    uint32_t m_Next = 0x40;
};
} // namespace

TEST(EUInterpreterMessages, SharedFunctionsSeamServesUrbAndDataPort)
{
    CTestKernel k(7);
    k.Send(8, R(10, UD), 2, 6,
           k.Descriptors().UrbWrite(1, 1, 0, false, false, false, true, kNoSwizzle,
                                    EU_URB_OPCODE_FF_SYNC));
    k.Send(8, R(11, UD), 2, 6,
           k.Descriptors().UrbWrite(1, 1, 0, false, false, false, true, kNoSwizzle,
                                    EU_URB_OPCODE_WRITE));
    k.Send(16, R(20, UW), 2, 4,
           k.Descriptors().DataPortRead(1, 1, true, EU_DATA_PORT_READ_MESSAGE_TYPE_OWORD_BLOCK, 2,
                                        false, DATA_PORT_TARGET_CACHE(1), 0));
    CEUInterpreter eu(7);
    CRecordingSharedFunctions functions;
    // Passed by address, so the object has to exist for as long as the interpreter runs kernels.
    eu.SetSharedFunctions(&functions);
    eu.SetNextURBHandle(0x100); // not used: the seam serves the handles
    // One header serves all three sends: dword 0 is the URB handle, 0x55, and dword 2 is the
    // read's byte offset, 16.
    eu.SetMRF<uint32_t>(2, 0, {0x55, 0, 16, 0, 0, 0, 0, 0});
    ASSERT_EQ(k.Run(eu), EU_RUN_END_OF_KERNEL) << eu.Error();
    EXPECT_EQ(eu.GRF<uint32_t>(10, 0), 0x9u);
    EXPECT_EQ(eu.GRF<uint32_t>(11, 0), 0x40u);
    // One entry, since FF_SYNC goes through its own method and the data-port read leaves no record
    // here.
    EXPECT_EQ(functions.writes, V<uint32_t>({0x55}));
    // Bytes 0x10, 0x11, 0x12 and 0x13 read as a little-endian dword give 0x13121110.
    EXPECT_EQ(eu.GRF<uint32_t>(20, 0), 0x13121110u); // bytes 16.. of the seam's read
    // The log holds the messages as before.
    ASSERT_EQ(eu.Messages().size(), 3u);
    EXPECT_EQ(eu.Messages()[1].ReturnedHandle, 0x40u);

    // A refused message ends the run with the seam's reason.
    CTestKernel w(7);
    // m0 is not set here, so the write goes to offset 0, the one that the seam refuses.
    w.Send(16, Null(UW), 0, 5,
           w.Descriptors().DataPortWrite(3, 0, true, false, false,
                                         EU_DATA_PORT_WRITE_MESSAGE_TYPE_OWORD_BLOCK, 3, 0));
    CEUInterpreter refused(7);
    refused.SetSharedFunctions(&functions);
    ASSERT_EQ(w.Run(refused), EU_RUN_ERROR);
    // The interpreter puts the kind of message in front of the text that the seam supplied.
    EXPECT_NE(refused.Error().find("data-port write refused: no surface at offset 0"),
              std::string::npos)
        << refused.Error();
}

TEST(EUInterpreterMessages, RenderTargetWritesAreLoggedWithTheirLayout)
{
    const EU_DATA_PORT_WRITE_MESSAGE_TYPE renderTarget = EU_DATA_PORT_WRITE_MESSAGE_TYPE(4);
    // Builds a kernel of one render-target write starting at m1, to binding-table index 3, with
    // the end-of-thread flag set. Length and control are what the cases vary.
    auto kernel = [&](CTestKernel& k, unsigned int length, unsigned int control)
    {
        k.Send(
            8, Null(UW), 1, 5,
            k.Descriptors().DataPortWrite(length, 0, true, false, true, renderTarget, control, 3));
    };
    // SIMD8 with a header: r0 and r1 copies, then red, green, blue and alpha.
    CTestKernel k(7);
    kernel(k, 6, 4);
    CEUInterpreter eu(7);
    // The message starts at m1 and its header takes two registers, so m3 is the first colour
    // register. The log sees it as Dword(2, 0), and 0.5f has the bit pattern 0x3F000000.
    eu.SetMRF<float>(3, 0, {0.5f});
    ASSERT_EQ(k.Run(eu), EU_RUN_END_OF_THREAD) << eu.Error();
    ASSERT_EQ(eu.Messages().size(), 1u);
    const SEUMessage& m = eu.Messages()[0];
    EXPECT_EQ(m.Kind, EU_MESSAGE_RENDER_TARGET_WRITE);
    EXPECT_TRUE(m.Header);
    EXPECT_EQ(m.BindingTableIndex, 3u);
    EXPECT_EQ(m.MessageControl, 4u);
    EXPECT_TRUE(m.EndOfThread);
    EXPECT_EQ(m.Dword(2, 0), 0x3F000000u);

    // Registers beyond the header and the colour (stencil, depths) and the dual-source forms
    // are logged with their payload.
    const struct
    {
        unsigned int length;
        unsigned int control;
        // What remains after the two header registers and the colour. Control 4 has four colour
        // registers, so a length of 9 leaves 9 - 2 - 4 = 3. Control 0 has eight, so 14 leaves 4.
        unsigned int extra;
    } longer[] = {{7, 4, 1}, {9, 4, 3}, {14, 0, 4}, {10, 2, 0}, {11, 3, 1}, {3, 1, 0}};
    for (const auto& c : longer)
    {
        CTestKernel l(7);
        kernel(l, c.length, c.control);
        CEUInterpreter run(7);
        // The marker goes into the last register of the message, for example m14 for length 14.
        // Finding it in the log shows that the payload was captured to its end.
        run.SetMRF<uint32_t>(1 + c.length - 1, 0, {0xABCD});
        ASSERT_EQ(l.Run(run), EU_RUN_END_OF_THREAD) << run.Error();
        ASSERT_EQ(run.Messages().size(), 1u);
        EXPECT_EQ(run.Messages()[0].ExtraRegisters, c.extra) << c.length;
        EXPECT_TRUE(run.Messages()[0].Header);
        EXPECT_EQ(run.Messages()[0].Dword(c.length - 1, 0), 0xABCDu) << c.length;
    }

    struct Case
    {
        unsigned int length;
        unsigned int control;
        const char* error;
    };
    // The second case is too short: two header and four colour registers need 6, not 5. The third
    // is one longer than the 9 accepted above, which already carries all three extra registers.
    const Case refused[] = {
        {3, 5, "render-target write of message control 5"},
        {5, 4, "render-target write of 4 data registers in a message of 5 registers"},
        // Header, stencil, colour and two depths of one register are the most at SIMD8.
        {10, 4, "render-target write of 4 data registers in a message of 10 registers"},
        // A replicated write covers sixteen pixels: two registers a depth value, 8 at most.
        {9, 1, "render-target write of 1 data registers in a message of 9 registers"},
    };
    for (const Case& c : refused)
    {
        CTestKernel bad(7);
        kernel(bad, c.length, c.control);
        CEUInterpreter refusing(7);
        EXPECT_EQ(bad.Run(refusing), EU_RUN_ERROR);
        EXPECT_NE(refusing.Error().find(c.error), std::string::npos) << refusing.Error();
    }
    // A seam that serves no render-target writes refuses them.
    CTestKernel served(7);
    // This length and control ran without error in the loop above, so the failure here comes from
    // the attached seam, which defines no handling for render-target writes.
    kernel(served, 3, 1);
    CEUInterpreter seamed(7);
    CRecordingSharedFunctions functions;
    seamed.SetSharedFunctions(&functions);
    EXPECT_EQ(served.Run(seamed), EU_RUN_ERROR);
    EXPECT_NE(seamed.Error().find("render-target write refused: render-target writes are not "
                                  "served"),
              std::string::npos)
        << seamed.Error();
}
