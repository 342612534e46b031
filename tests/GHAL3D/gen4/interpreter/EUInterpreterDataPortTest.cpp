// Tests of the interpreter's data-port writes and their surfaces on hand-made images, with
// descriptors from the driver's message-descriptor library of each descriptor form (core
// families 3, 4 and 7): OWord block writes of one OWord (low and high half) and of whole
// registers, OWord dual-block writes, DWord scattered writes of the running channels, all
// landing in the test buffer of their binding-table index and logged dword by dword; reads
// of what the writes stored; the write-commit response; the dual-block and scattered forms
// through the shared-functions seam; and the refused forms.
#include <cstring>
#include <functional>

#include <gtest/gtest.h>

#include "EUTestKernel.h"

using namespace G4HDL;
using namespace GHAL3D;
using namespace gfxtest;
using namespace gfxtest::eutest;

namespace
{
const EU_DATA_PORT_WRITE_MESSAGE_TYPE kBlock = EU_DATA_PORT_WRITE_MESSAGE_TYPE_OWORD_BLOCK;
const EU_DATA_PORT_WRITE_MESSAGE_TYPE kDual = EU_DATA_PORT_WRITE_MESSAGE_TYPE_OWORD_DUAL_BLOCK;
const EU_DATA_PORT_WRITE_MESSAGE_TYPE kScattered = EU_DATA_PORT_WRITE_MESSAGE_TYPE_DWORD_SCATTERED;

class EUInterpreterDataPort : public ::testing::TestWithParam<unsigned int>
{
protected:
    unsigned int Family() const { return GetParam(); }
};

INSTANTIATE_TEST_SUITE_P(Families, EUInterpreterDataPort, ::testing::Values(3u, 4u, 7u));

// A data-port write from message register m.
void Write(CTestKernel& k, unsigned int n, const Opnd& dst, unsigned int m, unsigned int length,
           bool commit, EU_DATA_PORT_WRITE_MESSAGE_TYPE type, unsigned int control,
           unsigned int bti)
{
    k.Send(n, dst, m, 5,
           k.Descriptors().DataPortWrite(length, commit ? 1 : 0, true, commit, false, type, control,
                                         bti));
}

std::vector<uint8_t> Filled(size_t bytes, uint8_t value)
{
    return std::vector<uint8_t>(bytes, value);
}

// The dwords of a test buffer.
std::vector<uint32_t> Dwords(const CEUInterpreter& eu, unsigned int bti, size_t count)
{
    std::vector<uint32_t> out(count);
    for (size_t i = 0; i < count; ++i)
    {
        out[i] = eu.TestBufferDword(bti, i);
    }
    return out;
}
} // namespace

TEST_P(EUInterpreterDataPort, EveryWriteFormLandsInTheTestBufferOfItsIndex)
{
    // Index 2 and index 5 have 256-byte test buffers of 0xEE bytes; the scratch array too.
    // m1: one OWord (control 0) at byte 16 of index 5, data m2 low half; m3: one OWord
    // (control 1) at byte 48 of index 5, data m4 high half; m5: two OWords (control 2) at
    // byte 64 of index 5, data m6; m7: dual block (control 0) at 128 and 192 of index 5,
    // offsets m8, data m9; m10: dual block (control 2) at 0 and 160 of index 2, offsets m11,
    // data m12-m15.
    CTestKernel k(Family());
    Write(k, 8, Null(UD), 1, 2, false, kBlock, 0, 5);
    Write(k, 8, Null(UD), 3, 2, false, kBlock, 1, 5);
    Write(k, 8, Null(UD), 5, 2, false, kBlock, 2, 5);
    Write(k, 8, Null(UD), 7, 3, false, kDual, 0, 5);
    Write(k, 8, Null(UD), 10, 6, false, kDual, 2, 2);
    CEUInterpreter eu(Family());
    ASSERT_TRUE(eu.SetTestBuffer(2, Filled(256, 0xEE)));
    ASSERT_TRUE(eu.SetTestBuffer(5, Filled(256, 0xEE)));
    EXPECT_FALSE(eu.SetTestBuffer(0xFF, Filled(16, 0))) << "0xFF is the scratch array";
    eu.SetScratchSize(256);
    std::memset(eu.Scratch().data(), 0xEE, 256);
    eu.SetMRF<uint32_t>(1, 2, {16});
    eu.SetMRF<uint32_t>(2, 0, {10, 11, 12, 13, 14, 15, 16, 17});
    eu.SetMRF<uint32_t>(3, 2, {48});
    eu.SetMRF<uint32_t>(4, 0, {20, 21, 22, 23, 24, 25, 26, 27});
    eu.SetMRF<uint32_t>(5, 2, {64});
    eu.SetMRF<uint32_t>(6, 0, {30, 31, 32, 33, 34, 35, 36, 37});
    eu.SetMRF<uint32_t>(8, 0, {128, 0, 0, 0, 192, 0, 0, 0});
    eu.SetMRF<uint32_t>(9, 0, {40, 41, 42, 43, 44, 45, 46, 47});
    eu.SetMRF<uint32_t>(11, 0, {0, 0, 0, 0, 160, 0, 0, 0});
    for (uint32_t r = 0; r < 4; ++r)
    {
        const uint32_t a = 100 + 10 * r;
        eu.SetMRF<uint32_t>(12 + r, 0, {a, a + 1, a + 2, a + 3, a + 5, a + 6, a + 7, a + 8});
    }
    ASSERT_EQ(k.Run(eu), EU_RUN_END_OF_KERNEL) << eu.Error();

    const uint32_t e = 0xEEEEEEEEu;
    const std::vector<uint32_t> two = Dwords(eu, 2, 64);
    const std::vector<uint32_t> five = Dwords(eu, 5, 64);
    // Index 2: the dual block's first block at 0 (OWords 0-3: bytes 0-63), its second block
    // at 160 (bytes 160-223).
    for (uint32_t r = 0; r < 4; ++r)
    {
        const uint32_t a = 100 + 10 * r;
        EXPECT_EQ(std::vector<uint32_t>(two.begin() + 4 * r, two.begin() + 4 * r + 4),
                  V<uint32_t>({a, a + 1, a + 2, a + 3}))
            << "OWord " << r << " of the first block";
        EXPECT_EQ(std::vector<uint32_t>(two.begin() + 40 + 4 * r, two.begin() + 44 + 4 * r),
                  V<uint32_t>({a + 5, a + 6, a + 7, a + 8}))
            << "OWord " << r << " of the second block";
    }
    EXPECT_EQ(std::vector<uint32_t>(two.begin() + 16, two.begin() + 40),
              std::vector<uint32_t>(24, e));
    EXPECT_EQ(two[56], e);
    // Index 5: the low half of m2 at 16, the high half of m4 at 48, two OWords at 64, then
    // the dual block's OWords at 128 and 192.
    EXPECT_EQ(std::vector<uint32_t>(five.begin(), five.begin() + 16),
              V<uint32_t>({e, e, e, e, 10, 11, 12, 13, e, e, e, e, 24, 25, 26, 27}));
    EXPECT_EQ(std::vector<uint32_t>(five.begin() + 16, five.begin() + 24),
              V<uint32_t>({30, 31, 32, 33, 34, 35, 36, 37}));
    EXPECT_EQ(std::vector<uint32_t>(five.begin() + 32, five.begin() + 36),
              V<uint32_t>({40, 41, 42, 43}));
    EXPECT_EQ(std::vector<uint32_t>(five.begin() + 48, five.begin() + 52),
              V<uint32_t>({44, 45, 46, 47}));
    EXPECT_EQ(five[24], e);
    EXPECT_EQ(five[36], e);
    EXPECT_EQ(five[47], e);
    EXPECT_EQ(eu.Scratch(), Filled(256, 0xEE)) << "no write reached the scratch array";

    // The log names every dword with its offset: the one-OWord writes took the low and the
    // high half of their data register.
    ASSERT_EQ(eu.Messages().size(), 5u);
    const SEUMessage& low = eu.Messages()[0];
    EXPECT_EQ(low.Kind, EU_MESSAGE_DATA_PORT_WRITE);
    EXPECT_EQ(low.DataPortMessageType, 0u);
    EXPECT_FALSE(low.WriteCommit);
    EXPECT_EQ(low.AccessOffsets, V<uint32_t>({16, 20, 24, 28}));
    EXPECT_EQ(low.AccessDwords, V<uint32_t>({10, 11, 12, 13}));
    EXPECT_EQ(eu.Messages()[1].AccessOffsets, V<uint32_t>({48, 52, 56, 60}));
    EXPECT_EQ(eu.Messages()[1].AccessDwords, V<uint32_t>({24, 25, 26, 27}));
    const SEUMessage& dual = eu.Messages()[3];
    EXPECT_EQ(dual.DataPortMessageType, 1u);
    EXPECT_EQ(dual.BindingTableIndex, 5u);
    EXPECT_EQ(dual.AccessOffsets, V<uint32_t>({128, 132, 136, 140, 192, 196, 200, 204}));
    EXPECT_EQ(dual.AccessDwords, V<uint32_t>({40, 41, 42, 43, 44, 45, 46, 47}));
    EXPECT_EQ(eu.Messages()[4].AccessOffsets.size(), 32u);
}

TEST_P(EUInterpreterDataPort, ScatteredWritesAndReadsThroughATestBuffer)
{
    // A scattered write of eight channels (channel 3 does not run) through index 7, then a
    // scattered read and a block read of what it stored, through the same index.
    CTestKernel k(Family());
    Write(k, 8, Null(UD), 1, 3, false, kScattered, 2, 7);
    k.Send(8, R(20, UD), 4, 4,
           k.Descriptors().DataPortRead(2, 1, true, EU_DATA_PORT_READ_MESSAGE_TYPE_DWORD_SCATTERED,
                                        2, false, DATA_PORT_TARGET_CACHE(1), 7));
    k.Send(8, R(21, UD), 6, 4,
           k.Descriptors().DataPortRead(1, 1, true, EU_DATA_PORT_READ_MESSAGE_TYPE_OWORD_BLOCK, 2,
                                        false, DATA_PORT_TARGET_CACHE(1), 7));
    CEUInterpreter eu(Family());
    ASSERT_TRUE(eu.SetTestBuffer(7, Filled(64, 0)));
    eu.SetMRF<uint32_t>(2, 0, {28, 24, 20, 16, 12, 8, 4, 0}); // in reverse
    eu.SetMRF<uint32_t>(3, 0, {70, 71, 72, 73, 74, 75, 76, 77});
    eu.SetMRF<uint32_t>(5, 0, {0, 4, 8, 12, 16, 20, 24, 28});
    eu.SetMRF<uint32_t>(6, 2, {0});
    eu.SetGRF<uint32_t>(20, 0, std::vector<uint32_t>(8, 9));
    eu.SetDispatchMask(0xFFF7);
    ASSERT_EQ(k.Run(eu), EU_RUN_END_OF_KERNEL) << eu.Error();
    EXPECT_EQ(Dwords(eu, 7, 9), V<uint32_t>({77, 76, 75, 74, 0, 72, 71, 70, 0}));
    // The scattered read of the running channels (channel 3 keeps its 9), and the block read
    // of the whole register.
    EXPECT_EQ(eu.GRF<uint32_t>(20, 0, 8), V<uint32_t>({77, 76, 75, 9, 0, 72, 71, 70}));
    EXPECT_EQ(eu.GRF<uint32_t>(21, 0, 8), V<uint32_t>({77, 76, 75, 74, 0, 72, 71, 70}));
    ASSERT_EQ(eu.Messages().size(), 3u);
    EXPECT_EQ(eu.Messages()[0].DataPortMessageType, 3u);
    EXPECT_EQ(eu.Messages()[0].AccessOffsets, V<uint32_t>({28, 24, 20, 12, 8, 4, 0}));
    EXPECT_EQ(eu.Messages()[0].AccessDwords, V<uint32_t>({70, 71, 72, 74, 75, 76, 77}));
    EXPECT_EQ(eu.Messages()[1].AccessOffsets, V<uint32_t>({0, 4, 8, 16, 20, 24, 28}));
    EXPECT_EQ(eu.Messages()[1].AccessDwords, V<uint32_t>({77, 76, 75, 0, 72, 71, 70}));
    EXPECT_EQ(eu.Messages()[2].AccessDwords, V<uint32_t>({77, 76, 75, 74, 0, 72, 71, 70}));
    EXPECT_EQ(eu.TestBuffer(8), nullptr);
    EXPECT_EQ(eu.TestBufferDword(8, 0), 0u);
    EXPECT_EQ(eu.TestBufferDword(7, 16), 0u) << "outside the buffer";
}

TEST_P(EUInterpreterDataPort, WriteCommitReturnsTheHeader)
{
    // The write of one dword that the geometry kernels send for a counter: scattered, control
    // 2, message length 3, with the commit into r30; then a block write with the commit whose
    // response is not wanted.
    CTestKernel k(Family());
    Write(k, 8, R(30, UD), 1, 3, true, kScattered, 2, 4);
    Write(k, 8, Null(UD), 4, 2, true, kBlock, 2, 4);
    CEUInterpreter eu(Family());
    ASSERT_TRUE(eu.SetTestBuffer(4, Filled(64, 0)));
    eu.SetMRF<uint32_t>(1, 0, {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7});
    eu.SetMRF<uint32_t>(2, 0, std::vector<uint32_t>(8, 8));
    eu.SetMRF<uint32_t>(3, 0, std::vector<uint32_t>(8, 55));
    eu.SetMRF<uint32_t>(4, 2, {32});
    eu.SetMRF<uint32_t>(5, 0, {1, 2, 3, 4, 5, 6, 7, 8});
    eu.SetDispatchMask(0x000F);
    ASSERT_EQ(k.Run(eu), EU_RUN_END_OF_KERNEL) << eu.Error();
    EXPECT_EQ(eu.GRF<uint32_t>(30, 0, 8),
              V<uint32_t>({0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7}));
    EXPECT_EQ(Dwords(eu, 4, 16), V<uint32_t>({0, 0, 55, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8}));
    ASSERT_EQ(eu.Messages().size(), 2u);
    EXPECT_TRUE(eu.Messages()[0].WriteCommit);
    EXPECT_EQ(eu.Messages()[0].ResponseLength, 1u);
    // Four running channels store the same offset: one entry each, the same value.
    EXPECT_EQ(eu.Messages()[0].AccessOffsets, V<uint32_t>({8, 8, 8, 8}));
}

TEST_P(EUInterpreterDataPort, RefusedWrites)
{
    struct SCase
    {
        const char* name;
        std::function<void(CTestKernel&)> kernel;
        const char* error;
    };
    const SCase cases[] = {
        {"a response without the commit",
         [](CTestKernel& k)
         {
             k.Send(8, R(30, UD), 1, 5,
                    k.Descriptors().DataPortWrite(2, 1, true, false, false, kBlock, 2, 4));
         },
         "data-port write without write commit with a response of 1 registers"},
        {"the commit without a response",
         [](CTestKernel& k)
         {
             k.Send(8, Null(UD), 1, 5,
                    k.Descriptors().DataPortWrite(2, 0, true, true, false, kBlock, 2, 4));
         },
         "data-port write with write commit with a response of 0 registers"},
        {"a dual-block write of the wrong length",
         [](CTestKernel& k) { Write(k, 8, Null(UD), 1, 3, false, kDual, 2, 4); },
         "dual-block write of control 2 in a message of 3 registers"},
        {"a dual-block write of control 1",
         [](CTestKernel& k) { Write(k, 8, Null(UD), 1, 3, false, kDual, 1, 4); },
         "dual-block write of control 1 in a message of 3 registers"},
        {"a block write of control 5",
         [](CTestKernel& k) { Write(k, 8, Null(UD), 1, 2, false, kBlock, 5, 4); },
         "data-port write of type 0 with block control 5"},
        {"a one-OWord write of two data registers",
         [](CTestKernel& k) { Write(k, 8, Null(UD), 1, 3, false, kBlock, 0, 4); },
         "data-port write of 1 OWords in a message of 3 registers"},
        {"a block write past the test buffer",
         [](CTestKernel& k) { Write(k, 8, Null(UD), 5, 2, false, kBlock, 2, 4); },
         "data-port write of bytes 48+32 outside the 64-byte test buffer"},
        {"a scattered write with one offset past the test buffer",
         [](CTestKernel& k) { Write(k, 8, Null(UD), 1, 3, false, kScattered, 2, 4); },
         "scattered write of bytes 64+4 outside the 64-byte test buffer"},
        {"a dual-block write through a constant surface",
         [](CTestKernel& k) { Write(k, 8, Null(UD), 1, 3, false, kDual, 0, 6); },
         "data-port write through binding-table index 6, a constant surface"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        CTestKernel k(Family());
        c.kernel(k);
        CEUInterpreter eu(Family());
        ASSERT_TRUE(eu.SetTestBuffer(4, Filled(64, 0xEE)));
        ASSERT_TRUE(eu.SetConstantSurface(6, Filled(64, 0)));
        eu.SetMRF<uint32_t>(2, 0, {0, 4, 8, 12, 16, 20, 24, 64}); // channel 7 past the end
        eu.SetMRF<uint32_t>(3, 0, std::vector<uint32_t>(8, 1));
        eu.SetMRF<uint32_t>(5, 2, {48});
        EXPECT_EQ(k.Run(eu), EU_RUN_ERROR);
        EXPECT_NE(eu.Error().find(c.error), std::string::npos) << eu.Error();
        EXPECT_EQ(*eu.TestBuffer(4), Filled(64, 0xEE)) << "nothing stored";
    }
}

namespace
{
// A seam that serves the dword forms from a map of its own: reads answer 1000 + the offset.
class CDwordSharedFunctions : public IEUSharedFunctions
{
public:
    bool UrbWrite(const SEUMessage&, uint32_t&, std::string&) override { return true; }
    bool FFSync(const SEUMessage&, uint32_t&, std::string&) override { return true; }
    bool DataPortRead(const SEUMessage&, uint8_t*, size_t, std::string& error) override
    {
        error = "no block reads";
        return false;
    }
    bool DataPortWrite(const SEUMessage&, const uint8_t*, size_t, std::string& error) override
    {
        error = "no block writes";
        return false;
    }
    bool DataPortReadDwords(const SEUMessage& message, const std::vector<uint32_t>& offsets,
                            std::vector<uint32_t>& values, std::string&) override
    {
        indices.push_back(message.BindingTableIndex);
        for (size_t i = 0; i < offsets.size(); ++i)
        {
            values[i] = 1000 + offsets[i];
        }
        return true;
    }
    bool DataPortWriteDwords(const SEUMessage& message, const std::vector<uint32_t>& offsets,
                             const std::vector<uint32_t>& values, std::string&) override
    {
        indices.push_back(message.BindingTableIndex);
        for (size_t i = 0; i < offsets.size(); ++i)
        {
            stored.push_back({offsets[i], values[i]});
        }
        return true;
    }
    std::vector<unsigned int> indices;
    std::vector<std::pair<uint32_t, uint32_t>> stored;
};

// A seam of the block forms only, as the stand-in GPU's URB units are.
class CBlockOnlySharedFunctions : public IEUSharedFunctions
{
public:
    bool UrbWrite(const SEUMessage&, uint32_t&, std::string&) override { return true; }
    bool FFSync(const SEUMessage&, uint32_t&, std::string&) override { return true; }
    bool DataPortRead(const SEUMessage&, uint8_t*, size_t, std::string&) override { return true; }
    bool DataPortWrite(const SEUMessage&, const uint8_t*, size_t, std::string&) override
    {
        return true;
    }
};
} // namespace

TEST(EUInterpreterDataPortSeam, DualBlockAndScatteredFormsGoThroughTheDwordOperations)
{
    CTestKernel k(7);
    Write(k, 8, Null(UD), 1, 3, false, kDual, 0, 9);
    Write(k, 8, R(30, UD), 4, 3, true, kScattered, 2, 10);
    k.Send(8, R(20, UD), 7, 4,
           k.Descriptors().DataPortRead(2, 1, true, EU_DATA_PORT_READ_MESSAGE_TYPE_DWORD_SCATTERED,
                                        2, false, DATA_PORT_TARGET_CACHE(1), 11));
    k.Send(8, R(21, UD), 1, 4,
           k.Descriptors().DataPortRead(2, 1, true, EU_DATA_PORT_READ_MESSAGE_TYPE_OWORD_DUAL_BLOCK,
                                        0, false, DATA_PORT_TARGET_CACHE(1), 12));
    CEUInterpreter eu(7);
    CDwordSharedFunctions seam;
    eu.SetSharedFunctions(&seam);
    eu.SetMRF<uint32_t>(2, 0, {16, 0, 0, 0, 64, 0, 0, 0});
    eu.SetMRF<uint32_t>(3, 0, {1, 2, 3, 4, 5, 6, 7, 8});
    eu.SetMRF<uint32_t>(4, 0, {0x44, 0, 0, 0, 0, 0, 0, 0});
    eu.SetMRF<uint32_t>(5, 0, {8, 8, 8, 8, 8, 8, 8, 8});
    eu.SetMRF<uint32_t>(6, 0, {9, 9, 9, 9, 9, 9, 9, 9});
    eu.SetMRF<uint32_t>(8, 0, {0, 4, 8, 12, 16, 20, 24, 28});
    eu.SetDispatchMask(0x0001);
    ASSERT_EQ(k.Run(eu), EU_RUN_END_OF_KERNEL) << eu.Error();
    EXPECT_EQ(seam.indices, V<unsigned int>({9, 10, 11, 12}));
    const std::vector<std::pair<uint32_t, uint32_t>> stored = {
        {16, 1}, {20, 2}, {24, 3}, {28, 4}, {64, 5}, {68, 6}, {72, 7}, {76, 8}, {8, 9}};
    EXPECT_EQ(seam.stored, stored);
    EXPECT_EQ(eu.GRF<uint32_t>(30, 0), 0x44u) << "the commit's header";
    EXPECT_EQ(eu.GRF<uint32_t>(20, 0), 1000u);
    EXPECT_EQ(eu.GRF<uint32_t>(21, 0, 8),
              V<uint32_t>({1016, 1020, 1024, 1028, 1064, 1068, 1072, 1076}));

    // A seam without the dword operations refuses them.
    CTestKernel w(7);
    Write(w, 8, Null(UD), 1, 3, false, kScattered, 2, 9);
    CEUInterpreter refusing(7);
    CBlockOnlySharedFunctions blockOnly;
    refusing.SetSharedFunctions(&blockOnly);
    ASSERT_EQ(w.Run(refusing), EU_RUN_ERROR);
    EXPECT_NE(
        refusing.Error().find(
            "data-port write refused: dual-block and scattered data-port writes are not served"),
        std::string::npos)
        << refusing.Error();
}
