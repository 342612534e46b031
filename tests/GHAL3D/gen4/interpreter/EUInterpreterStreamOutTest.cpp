// Tests of the interpreter's streamed-vertex-buffer write on hand-made images:
// the four data dwords land at the element of the message's index in the test
// buffer of its binding-table index, an index past the buffer stores nothing,
// every message is logged with its index, control and stored dwords, and the
// messages the stand-in cannot serve end the run.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "EUTestKernel.h"
#include "G4HDL/EUMessageTypes.h"

using namespace G4HDL;
using namespace GHAL3D;
using namespace gfxtest;
using namespace gfxtest::eutest;

namespace
{
constexpr auto kSvbWrite = static_cast<EU_DATA_PORT_WRITE_MESSAGE_TYPE>(5);
constexpr unsigned int kDataPortWrite = 5;

std::vector<uint32_t> Dwords(const std::vector<uint8_t>& bytes)
{
    std::vector<uint32_t> out(bytes.size() / 4);
    std::memcpy(out.data(), bytes.data(), out.size() * 4);
    return out;
}
} // namespace

TEST(EUInterpreterStreamOut, WritesLandAtTheirIndexInTheBufferOfTheirBindingTableEntry)
{
    for (const unsigned int family : {4u, 7u})
    {
        SCOPED_TRACE(family);
        CTestKernel k(family);
        const auto send = [&](unsigned int m, unsigned int control, unsigned int bti)
        {
            k.Send(
                8, Null(UD), m, kDataPortWrite,
                k.Descriptors().DataPortWrite(1, 0, true, false, false, kSvbWrite, control, bti));
        };
        send(1, 2, 4); // index 2 of buffer 4, the first message's control
        send(2, 0, 5); // index 0 of buffer 5
        send(3, 0, 4); // index 4: past the four elements of buffer 4
        send(4, 4, 4); // the empty write's index
        CEUInterpreter eu(family);
        ASSERT_TRUE(eu.SetTestBuffer(4, std::vector<uint8_t>(64, 0xEE)));
        ASSERT_TRUE(eu.SetTestBuffer(5, std::vector<uint8_t>(32, 0xEE)));
        eu.SetMRF<uint32_t>(1, 0, {10, 11, 12, 13, 0xA4, 2, 0xA6, 0xA7});
        eu.SetMRF<uint32_t>(2, 0, {20, 21, 22, 23, 0xB4, 0, 0xB6, 0xB7});
        eu.SetMRF<uint32_t>(3, 0, {30, 31, 32, 33, 0, 4, 0, 0});
        eu.SetMRF<uint32_t>(4, 0, {40, 41, 42, 43, 0, 0x7FFFFFF, 0, 0});
        ASSERT_EQ(k.Run(eu), EU_RUN_END_OF_KERNEL) << eu.Error();

        const uint32_t e = 0xEEEEEEEEu;
        EXPECT_EQ(Dwords(*eu.TestBuffer(4)),
                  (std::vector<uint32_t>{e, e, e, e, e, e, e, e, 10, 11, 12, 13, e, e, e, e}));
        EXPECT_EQ(Dwords(*eu.TestBuffer(5)), (std::vector<uint32_t>{20, 21, 22, 23, e, e, e, e}));

        const std::vector<SEUMessage>& log = eu.Messages();
        ASSERT_EQ(log.size(), 4u);
        const uint32_t index[4] = {2, 0, 4, 0x7FFFFFF};
        const unsigned int bti[4] = {4, 5, 4, 4};
        const unsigned int control[4] = {2, 0, 0, 4};
        for (unsigned int i = 0; i < 4; ++i)
        {
            SCOPED_TRACE(i);
            EXPECT_EQ(log[i].Kind, EU_MESSAGE_STREAMED_VERTEX_BUFFER_WRITE);
            EXPECT_EQ(log[i].SharedFunction, kDataPortWrite);
            EXPECT_EQ(log[i].BindingTableIndex, bti[i]);
            EXPECT_EQ(log[i].MessageControl, control[i]);
            EXPECT_EQ(log[i].MessageLength, 1u);
            EXPECT_EQ(log[i].StreamOutputIndex, index[i]);
            EXPECT_EQ(log[i].StreamOutputStored, i < 2);
            EXPECT_EQ(log[i].Dword(0, 0), 10 * (i + 1));
        }
        EXPECT_EQ(log[0].AccessOffsets, (std::vector<uint32_t>{32, 36, 40, 44}));
        EXPECT_EQ(log[0].AccessDwords, (std::vector<uint32_t>{10, 11, 12, 13}));
        EXPECT_TRUE(log[2].AccessOffsets.empty());
    }
}

TEST(EUInterpreterStreamOut, MessagesTheStandInCannotServe)
{
    struct SCase
    {
        const char* what;
        unsigned int length;
        unsigned int bti;
        const char* error;
    };
    const SCase cases[] = {
        {"no test buffer", 1, 6, "binding-table index 6, which has no test buffer"},
        {"two registers", 2, 4, "streamed-vertex-buffer write in a message of 2 registers"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        CTestKernel k(7);
        k.Send(8, Null(UD), 1, kDataPortWrite,
               k.Descriptors().DataPortWrite(c.length, 0, true, false, false, kSvbWrite, 0, c.bti));
        CEUInterpreter eu(7);
        ASSERT_TRUE(eu.SetTestBuffer(4, std::vector<uint8_t>(64, 0)));
        EXPECT_EQ(k.Run(eu), EU_RUN_ERROR);
        EXPECT_NE(eu.Error().find(c.error), std::string::npos) << eu.Error();
        EXPECT_TRUE(eu.Messages().empty());
    }
}
