// g575_libraryTest.cpp: library initialisation, devices, version and renderer information.
//
// Every test runs twice: through the front end linked into the test ("Direct") and through
// the exported entries of the built plug-in loaded with dlopen, as the host calls them
// ("Plugin"). Both talk to the same stand-in kernel.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/FrontEndFixture.h"

namespace
{
using PlatformKernel::CallRecord;
using PlatformKernel::Operation;

// Display index d is served by kServiceBase + d, whose chip word is d.
class LibraryTest : public gfxtest::FrontEndTest
{
protected:
    // Registers a service for each of the 32 bits a display mask can have, so a test may pass any
    // mask. The chip word equals the display index, which lets a test tell from configuration[0]
    // which service a device was read from.
    void SetUp() override
    {
        gfxtest::FrontEndTest::SetUp();
        for (uint32_t d = 0; d < 32; ++d)
        {
            ASSERT_TRUE(PlatformKernel::AddService(gfxtest::KernelService(kServiceBase + d, d)));
        }
    }

    // With a deviceCount of 0 the loop never touches the table, so a null devices pointer is fine
    // and gives an empty vector.
    std::vector<uint32_t> DeviceMasks() const
    {
        std::vector<uint32_t> masks;
        for (uint32_t i = 0; i < m_gld.library->deviceCount; ++i)
        {
            masks.push_back(m_gld.library->devices[i].displayMask);
        }
        return masks;
    }

    // Checks the state after a failed initialisation, where the table pointer is null; an empty
    // display mask leaves a non-null one. Call it before gldTerminateLibrary, which leaves the
    // same state and would hide a missing cleanup.
    void ExpectNoDevice()
    {
        EXPECT_EQ(m_gld.library->deviceCount, 0u);
        EXPECT_EQ(m_gld.library->devices, nullptr);
        uint32_t version[4] = {7, 7, 7, 7};
        EXPECT_EQ(m_gld.gldGetVersion(&version[0], &version[1], &version[2], &version[3]), 0);
        EXPECT_EQ(version[0], 7u);
        EXPECT_EQ(version[3], 7u);
        GLDRendererInfoRec info;
        EXPECT_EQ(m_gld.gldGetRendererInfo(&info, 1), kGLDErrorNoDevice);
    }
};

GFXTEST_INSTANTIATE_ROADS(LibraryTest);

// A display in the mask with flag 0 starts a device, and one with a non-zero flag joins the device
// started last. For mask 0b111 and flags {0, 1, 0}, display 0 starts 0b001, display 1 makes it
// 0b011, and display 2 starts 0b100.
TEST_P(LibraryTest, GroupsDisplaysIntoDevices)
{
    struct Case
    {
        uint32_t mask;
        std::vector<uint8_t> flags;
        std::vector<uint32_t> devices;
        uint32_t displayCount;
    };
    // The display count is the highest set bit plus one, not the number of set bits: 0b101 gives
    // 3. In the 0b110 case both displays carry a flag and display 0 is outside the mask, so there
    // is no device to join.
    const Case cases[] = {
        {0b101, {0, 0, 0}, {0b001, 0b100}, 3},
        {0b011, {0, 1}, {0b011}, 2},
        {0b011, {1, 0}, {0b010}, 2}, // a first display with a flag joins no device
        {0b110, {0, 1, 1}, {}, 3},
        {0b111, {0, 1, 0}, {0b011, 0b100}, 3},
        {0b1010, {0, 0, 0, 1}, {0b1010}, 4}, // joins the device started last, display 1's
        {0x80000000u, {}, {0x80000000u}, 32},
        {0, {}, {}, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "mask 0x" << std::hex << c.mask);
        PlatformKernel::ClearLog();
        Initialize(c.mask, c.flags);
        EXPECT_EQ(m_gld.library->displayMask, c.mask);
        EXPECT_EQ(m_gld.library->displayCount, c.displayCount);
        // The record holds the host's own pointers rather than copies, so both arrays have to stay
        // alive while the library uses them.
        EXPECT_EQ(m_gld.library->services, m_services);
        EXPECT_EQ(m_gld.library->displayFlags, m_flags);
        EXPECT_EQ(m_gld.library->presentCallback, &PlatformHost::HostPresentCallback);
        EXPECT_EQ(m_gld.library->surfaceAttachCallback, &PlatformHost::HostSurfaceAttachCallback);
        ASSERT_NE(m_gld.library->devices, nullptr); // a table exists even with no device
        EXPECT_EQ(DeviceMasks(), c.devices);

        // Per device in order: open a share-group connection to the service of its first
        // display, read the configuration, close.
        const std::vector<CallRecord> log = PlatformKernel::Log();
        ASSERT_EQ(log.size(), 3 * c.devices.size());
        for (size_t i = 0; i < c.devices.size(); ++i)
        {
            // The lowest set bit is the display that started the device: 0b100 gives 2.
            // __builtin_ctz is undefined for 0, but no expected device mask is 0.
            const uint32_t first = __builtin_ctz(c.devices[i]);
            EXPECT_EQ(m_gld.library->devices[i].service, kServiceBase + first);
            EXPECT_EQ(m_gld.library->devices[i].configuration[0], first);
            EXPECT_EQ(log[3 * i].operation, Operation::Open);
            EXPECT_EQ(log[3 * i].kind, kGfxConnectionShareGroup);
            EXPECT_EQ(log[3 * i].service, kServiceBase + first);
            EXPECT_EQ(log[3 * i + 1].operation, Operation::Call);
            EXPECT_EQ(log[3 * i + 1].number, kGfxShareMethodDeviceConfiguration);
            EXPECT_TRUE(log[3 * i + 1].inScalars.empty());
            EXPECT_EQ(log[3 * i + 1].outScalars.size(), 5u);
            EXPECT_EQ(log[3 * i + 2].operation, Operation::Close);
            EXPECT_EQ(log[3 * i + 2].connection, log[3 * i].connection);
        }
        EXPECT_EQ(PlatformKernel::OpenConnections(), 0u);
        m_gld.gldTerminateLibrary();
    }
}

// The highest set bit among bits 20, 19 and 18 of the chip word picks the model. 0x180000 has bits
// 20 and 19 set and takes the name of bit 20; 0xFFE3FFFF has just those three clear and gets the
// last name.
TEST_P(LibraryTest, NamesTheModelFromChipBits)
{
    const struct
    {
        uint64_t chip;
        const char* model;
    } cases[] = {
        {0x100000, "Orvan XG"},
        {0x180000, "Orvan XG"},
        {0x1C0000, "Orvan XG"},
        {0x080000, "Orvan T30"},
        {0x0C0000, "Orvan T30"},
        {0x040000, "Orvan T20"},
        {0, "Orvan T10"},
        {0xFFE3FFFF, "Orvan T10"},
        {0x1000000000ull, "Orvan T10"}, // beyond the 32 bits the device keeps
    };
    PlatformKernel::Reset();
    // The kernel is reset once, before the loop, so services pile up and each case needs a handle
    // of its own.
    uint32_t handle = 0x500;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "chip 0x" << std::hex << c.chip);
        ASSERT_TRUE(PlatformKernel::AddService(gfxtest::KernelService(handle, c.chip)));
        m_services[0] = handle++;
        Initialize(0b1, {0});
        ASSERT_EQ(m_gld.library->deviceCount, 1u);
        const GLDDeviceRec& device = m_gld.library->devices[0];
        EXPECT_EQ(std::string(device.rendererName),
                  std::string("Tovik ") + c.model + " OpenGL Engine");
        EXPECT_EQ(std::string(device.computeName),
                  std::string("Tovik ") + c.model + " Compute Engine");
        m_gld.gldTerminateLibrary();
    }
}

// The kernel supplies 64-bit words and the device stores 32-bit ones. They are cut, not clamped:
// 0x123456789 becomes 0x23456789, and 0x8000000000000000 becomes 0.
TEST_P(LibraryTest, KeepsTheLow32BitsOfEachConfigurationWord)
{
    PlatformKernel::Reset();
    PlatformKernel::ServiceConfig service;
    service.handle = 0x77;
    const uint64_t words[5] = {0xAAAA000000100000ull, 0x100000001ull, 0xFFFFFFFFull, 0x123456789ull,
                               0x8000000000000000ull};
    std::memcpy(service.configuration, words, sizeof(words));
    ASSERT_TRUE(PlatformKernel::AddService(service));
    m_services[0] = 0x77;
    Initialize(0b1, {0});
    ASSERT_EQ(m_gld.library->deviceCount, 1u);
    const uint32_t expected[5] = {0x00100000u, 1u, 0xFFFFFFFFu, 0x23456789u, 0u};
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ(m_gld.library->devices[0].configuration[i], expected[i]) << "word " << i;
    }
}

// The expected description of device `index`: listed bytes written, the rest left at 0xAA.
std::vector<uint8_t> ExpectedInfo(uint32_t index, uint32_t mask, uint32_t memory2, uint32_t memory3)
{
    // Bytes 47 and 52 to 59 are not listed below and keep 0xAA. The caller fills its record with
    // the same value, so a stray write into one of them shows up as a mismatch.
    std::vector<uint8_t> bytes(136, 0xAA);
    auto put = [&](size_t offset, uint64_t value, size_t width)
    {
        std::memcpy(&bytes[offset], &value, width); // little-endian host
    };
    put(0, 0, 8);
    put(8, ((index + 1) << 24) | 0x4300, 4);
    put(12, 0xF58B, 4);
    put(16, 13, 4);
    put(20, 0x0A008000, 4);
    put(24, 0x00808000, 4);
    put(28, 0x0C01, 4);
    put(32, 0x81, 4);
    put(36, mask, 4);
    put(40, 2, 2);
    put(42, 0, 2);
    put(44, 0, 2);
    put(46, 0, 1);
    put(48, 0, 4);
    // Zeroes the tail first, because the two memory sizes at offsets 76 and 84 lie inside it and
    // have to be put afterwards.
    for (size_t offset = 60; offset < 136; offset += 4)
    {
        put(offset, 0, 4);
    }
    // Sizes are given in whole mebibytes, rounded down: 256u << 20 becomes 256 and 0x0FFFFFFF
    // becomes 255.
    put(76, memory3 >> 20, 4);
    put(84, memory2 >> 20, 4);
    return bytes;
}

// Display 2 carries a flag, so displays 1 and 2 form device 1. Asking for 0b100 must describe that
// whole device, so its expected record carries the mask 0b110 and not the requested one.
TEST_P(LibraryTest, RendererInfoIsByteExact)
{
    PlatformKernel::Reset();
    AddServices({gfxtest::KernelService(0x10, 0x100000, 256u << 20, 512u << 20),
                 gfxtest::KernelService(0x20, 0, 0x0FFFFFFF, 0x00100000)});
    m_services[0] = 0x10;
    m_services[1] = 0x20;
    m_services[2] = 0x20;
    Initialize(0b111, {0, 0, 1});
    const struct
    {
        uint32_t request;
        std::vector<uint8_t> expected;
    } cases[] = {
        {0b001, ExpectedInfo(0, 0b001, 256u << 20, 512u << 20)},
        {0b110, ExpectedInfo(1, 0b110, 0x0FFFFFFF, 0x00100000)},
        {0b100, ExpectedInfo(1, 0b110, 0x0FFFFFFF, 0x00100000)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "mask " << c.request);
        uint8_t record[136];
        std::memset(record, 0xAA, sizeof(record));
        ASSERT_EQ(
            m_gld.gldGetRendererInfo(reinterpret_cast<GLDRendererInfoRec*>(record), c.request), 0);
        for (size_t i = 0; i < sizeof(record); ++i)
        {
            EXPECT_EQ(record[i], c.expected[i]) << "byte " << i;
        }
    }
}

// A request succeeds when one device covers all of its displays. 0b011 spans two devices, 0b100
// lies outside the library's mask, and 0b101 mixes a known display with an unknown one.
TEST_P(LibraryTest, RendererInfoRefusesMasksWithoutOneDevice)
{
    Initialize(0b011, {0, 0}); // devices 0b001 and 0b010
    const struct
    {
        uint32_t request;
        int32_t result;
        uint32_t id;
    } cases[] = {
        {0b001, 0, 0x01004300},        {0b010, 0, 0x02004300},    {0b011, kGLDErrorNoDevice, 0},
        {0b100, kGLDErrorNoDevice, 0}, {0, kGLDErrorNoDevice, 0}, {0b101, kGLDErrorNoDevice, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "mask " << c.request);
        GLDRendererInfoRec info;
        std::memset(&info, 0xAA, sizeof(info));
        EXPECT_EQ(m_gld.gldGetRendererInfo(&info, c.request), c.result);
        if (c.result == 0)
        {
            EXPECT_EQ(info.rendererID, c.id);
        }
        else
        {
            const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&info);
            for (size_t i = 0; i < sizeof(info); ++i)
            {
                ASSERT_EQ(bytes[i], 0xAA) << "byte " << i << " written on failure";
            }
        }
    }
    EXPECT_EQ(m_gld.gldGetRendererInfo(nullptr, 0b001), kGLDErrorMissingRecord);
}

// The answer depends on the table pointer, not on the device count: a null table gives 0 and
// leaves the outputs alone, while a table of length 0 still gives 1 and the version.
TEST_P(LibraryTest, VersionNeedsADeviceTable)
{
    uint32_t v[4] = {9, 9, 9, 9};
    EXPECT_EQ(m_gld.gldGetVersion(&v[0], &v[1], &v[2], &v[3]), 0); // not initialised
    EXPECT_EQ(v[0], 9u);

    Initialize(0b1, {0});
    EXPECT_EQ(m_gld.gldGetVersion(&v[0], &v[1], &v[2], &v[3]), 1);
    EXPECT_EQ(v[0], 3u);
    EXPECT_EQ(v[1], 1u);
    EXPECT_EQ(v[2], 0u);
    EXPECT_EQ(v[3], 0x4300u);

    m_gld.gldTerminateLibrary();
    uint32_t after[4] = {9, 9, 9, 9};
    EXPECT_EQ(m_gld.gldGetVersion(&after[0], &after[1], &after[2], &after[3]), 0);
    EXPECT_EQ(after[0], 9u);
    EXPECT_EQ(after[3], 9u);

    // An empty display mask still leaves a (zero-length) device table.
    Initialize(0, {});
    EXPECT_EQ(m_gld.gldGetVersion(&v[0], &v[1], &v[2], &v[3]), 1);
    EXPECT_EQ(m_gld.library->deviceCount, 0u);
}

// Repeats the initialisation with a different kernel call failing each time, and once with none
// failing, where both devices must appear. A failure at the second device also discards the first,
// although that one had been read in full.
TEST_P(LibraryTest, AnyKernelFailureLeavesNoDeviceAndNoConnection)
{
    const size_t failed = gfxtest::ForEachKernelFailure(
        [&](gfxtest::KernelFailurePoint& p)
        {
            PlatformKernel::ClearLog();
            p.Arm();
            Initialize(0b101, {0, 0, 0});
            const bool fired = p.Disarm();
            SCOPED_TRACE(p.Description());
            if (fired)
            {
                ExpectNoDevice();
                // Initialisation stops at the failure: nothing after it but the close of the
                // connection whose method failed.
                const std::vector<CallRecord> log = PlatformKernel::Log();
                size_t last = 0;
                // Finds the record marked as injected. If the second device's configuration read
                // fails, the log is open, read, close, open, read, close, so last is 4 and after
                // is 1. If its open fails, last is 3 and after is 0.
                while (last < log.size() && !log[last].injected)
                {
                    ++last;
                }
                ASSERT_LT(last, log.size());
                const size_t after = log.size() - last - 1;
                if (log[last].operation == Operation::Open)
                {
                    EXPECT_EQ(after, 0u);
                }
                else
                {
                    ASSERT_EQ(after, 1u);
                    EXPECT_EQ(log.back().operation, Operation::Close);
                    EXPECT_EQ(log.back().connection, log[last].connection);
                }
            }
            else
            {
                EXPECT_EQ(DeviceMasks(), (std::vector<uint32_t>{0b001, 0b100}));
            }
            m_gld.gldTerminateLibrary();
        });
    EXPECT_EQ(failed, 4u); // two opens, two configuration reads
}

// Display 0 has a known service and comes first in the mask, so its device has to be given up
// again when display 2 cannot be opened.
TEST_P(LibraryTest, AnUnknownServiceLeavesNoDevice)
{
    m_services[2] = 0xDEAD; // no such service in the kernel
    Initialize(0b101, {0, 0, 0});
    ExpectNoDevice();
    EXPECT_EQ(PlatformKernel::OpenConnections(), 0u);
    EXPECT_TRUE(gfxtest::NoLeakedMemory());
}

// Either array missing is enough to end with no device. The display count comes from the mask
// alone, and the empty log shows that no service was opened.
TEST_P(LibraryTest, WithoutTheHostsArraysNoDisplayJoinsADevice)
{
    PlatformKernel::ClearLog();
    m_gld.gldInitializeLibrary(nullptr, m_flags, 0b11, nullptr, nullptr);
    EXPECT_EQ(m_gld.library->displayCount, 2u);
    EXPECT_EQ(m_gld.library->deviceCount, 0u);
    m_gld.gldInitializeLibrary(m_services, nullptr, 0b11, nullptr, nullptr);
    EXPECT_EQ(m_gld.library->deviceCount, 0u);
    EXPECT_EQ(PlatformKernel::LogSize(), 0u);
}

// No gldTerminateLibrary comes between the two calls, so the second initialisation has to free the
// first table itself.
TEST_P(LibraryTest, InitialisingAgainReplacesTheDeviceTable)
{
    Initialize(0b11, {0, 0});
    ASSERT_EQ(m_gld.library->deviceCount, 2u);
    Initialize(0b100, {0, 0, 0});
    EXPECT_EQ(DeviceMasks(), std::vector<uint32_t>{0b100});
    EXPECT_TRUE(gfxtest::NoLeakedMemory());
}

// The connection fields are set by hand, so no kernel connection stands behind the 42. The later
// initialisation must clear index 1 although its mask covers display 0 alone.
TEST_P(LibraryTest, TerminateClearsTheRecordButNotDisplayConnections)
{
    Initialize(0b11, {0, 1});
    m_gld.library->displayConnections[1] = 42; // as a full-screen drawable would leave it
    m_gld.library->displayConnectionUsers[1] = 1;
    m_gld.gldTerminateLibrary();
    EXPECT_EQ(m_gld.library->displayMask, 0u);
    EXPECT_EQ(m_gld.library->displayCount, 0u);
    EXPECT_EQ(m_gld.library->services, nullptr);
    EXPECT_EQ(m_gld.library->displayFlags, nullptr);
    EXPECT_EQ(m_gld.library->presentCallback, nullptr);
    EXPECT_EQ(m_gld.library->surfaceAttachCallback, nullptr);
    EXPECT_EQ(m_gld.library->deviceCount, 0u);
    EXPECT_EQ(m_gld.library->devices, nullptr);
    EXPECT_EQ(m_gld.library->displayConnections[1], 42u);
    EXPECT_EQ(m_gld.library->displayConnectionUsers[1], 1u);

    // Initialisation clears them for every display index.
    Initialize(0b1, {0});
    EXPECT_EQ(m_gld.library->displayConnections[1], 0u);
    EXPECT_EQ(m_gld.library->displayConnectionUsers[1], 0u);
}

// The first device that shares a display with the request decides the outcome. 0b0110 equals
// device 2's mask, but device 0 shares display 1 and lacks display 2, so the answer is null.
TEST(DeviceLookup, FirstSharingDeviceMustCoverTheMask)
{
    GLDDeviceRec devices[3] = {};
    devices[0].displayMask = 0b0011;
    devices[1].displayMask = 0b0100;
    devices[2].displayMask = 0b0110; // never reached for display 2: device 1 comes first
    // The library record is about to point at an array on this stack, so all of it is saved and
    // put back at the end. The checks in between are EXPECTs because a failed ASSERT would return
    // before the restore.
    GLRLibraryRec saved = glr_io_data;
    glr_io_data.devices = devices;
    glr_io_data.deviceCount = 3;
    uint32_t index = 99;
    EXPECT_EQ(g575FindDevice(0b0010, &index), &devices[0]);
    EXPECT_EQ(index, 0u);
    EXPECT_EQ(g575FindDevice(0b0100, &index), &devices[1]);
    EXPECT_EQ(index, 1u);
    EXPECT_EQ(g575FindDevice(0b0110), nullptr); // device 0 shares display 1 but not display 2
    EXPECT_EQ(g575FindDevice(0b1000), nullptr);
    glr_io_data = saved;
}
} // namespace
