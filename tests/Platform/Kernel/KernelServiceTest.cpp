// KernelServiceTest.cpp: the stand-in kernel's connection service and control surface.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/Kernel/KernelControl.h"
#include "support/KernelFixture.h"

namespace
{
using PlatformKernel::CallRecord;
using PlatformKernel::Operation;

// Two handles are registered so that tests can tell per-service behaviour from global behaviour.
// Tests use 0x999 as a handle that is not registered, so a further service added here must not
// take that value.
constexpr uint32_t kService = 0x41;
constexpr uint32_t kOtherService = 0x42;

// Each test starts with both services registered and no connection open. Tests open connections
// through Open, own them, and close them themselves. Call covers the usual case where every buffer
// exists, while tests that need a null buffer or null count go to gfxKernelCallMethod directly.
class KernelServiceTest : public gfxtest::KernelTest
{
protected:
    void SetUp() override
    {
        gfxtest::KernelTest::SetUp();
        PlatformKernel::ServiceConfig service = gfxtest::KernelService(kService, 0x180000);
        // Words 1 and 4 get values that DeviceConfigurationAndStatusPage can recognise in the
        // reply. Word 4 has its upper half set, so a path that narrowed it to 32 bits would return
        // 4 and fail the comparison.
        service.configuration[1] = 0x1111;
        service.configuration[4] = 0xFFFFFFFF00000004ull;
        AddServices({service, gfxtest::KernelService(kOtherService)});
    }

    // The checks are EXPECT because ASSERT cannot be used in a function that returns a value.
    // After a failed open the test therefore carries on with handle 0, and its later calls fail as
    // well.
    static GfxKernelConnection Open(uint32_t kind, uint32_t service = kService)
    {
        GfxKernelConnection connection = 0;
        EXPECT_EQ(gfxKernelOpen(service, kind, &connection), kGfxKernelSuccess);
        EXPECT_NE(connection, 0u);
        return connection;
    }

    // A call with the given counts; buffers are large enough and pre-filled with 0xEE.
    struct Buffers
    {
        // The sizes leave room for one more than the protocol's largest counts, which
        // EveryMethodTakesExactlyItsCounts passes: 5 of 8 input scalars, 77 of 96 input bytes and
        // 6 of 8 output scalars. A method with larger counts needs larger arrays here.
        uint64_t in[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        uint8_t inStruct[96] = {};
        uint64_t out[8];
        uint8_t outStruct[96];
        Buffers()
        {
            // A non-zero fill makes even a write of zeros visible. Only a write of 0xEE itself
            // would go unnoticed.
            std::memset(out, 0xEE, sizeof(out));
            std::memset(outStruct, 0xEE, sizeof(outStruct));
        }
        // Scans both arrays in full and not just the part a call asked for, so a write past the
        // requested count is found too.
        bool OutputsUntouched() const
        {
            for (uint8_t byte : outStruct)
            {
                if (byte != 0xEE)
                {
                    return false;
                }
            }
            for (uint64_t word : out)
            {
                if (word != 0xEEEEEEEEEEEEEEEEull)
                {
                    return false;
                }
            }
            return true;
        }
    };

    // The output counts are taken by value and their addresses passed on, so anything the kernel
    // writes back to them stays in this frame and the caller doesn't see it. The buffers are
    // passed non-null even when their counts are 0. The parameter order is inputs first, then
    // outputs, which differs from the column order of MethodRow.
    static int32_t Call(GfxKernelConnection connection, uint32_t method, Buffers& b,
                        uint32_t inCount, size_t inSize, uint32_t outCount, size_t outSize)
    {
        return gfxKernelCallMethod(connection, method, b.in, inCount, b.inStruct, inSize, b.out,
                                   &outCount, b.outStruct, &outSize);
    }
};

// The connection protocol: every method of every kind with its counts, and what this kernel
// answers a call with exactly those counts and inputs of 1, 2, 3... and zero bytes (a read back
// to address 0 is refused).
struct MethodRow
{
    uint32_t kind;
    uint32_t method;
    uint32_t inScalars;
    uint32_t outScalars;
    uint32_t inSize;
    uint32_t outSize;
    // Expected only when all four counts match. With any count wrong the answer is bad arguments,
    // whatever stands here.
    int32_t result;
};

// One-letter names keep each table row on one line.
constexpr uint32_t S = kGfxConnectionShareGroup;
constexpr uint32_t C = kGfxConnectionContext;
constexpr uint32_t D = kGfxConnectionDisplaySurface;
constexpr int32_t kOk = kGfxKernelSuccess;

// Two tests read this table. One calls each row with right and wrong counts, and the other treats
// any kind and number not listed as unknown to the kernel. A method added to the kernel below
// number 64 thus needs a row here, and a removed one must lose its row. Numbers are per kind: 8
// exists for S and C but not for D.
const MethodRow kProtocol[] = {
    {S, 0, 0, 0, 0, 0, kOk},
    {S, 1, 0, 5, 0, 0, kOk},
    {S, 2, 1, 3, 0, 0, kGfxKernelErrorNoSurface},      // no surface 1
    {S, 4, 1, 0, 0, 0, kOk},                           // waits for timestamp 1
    {S, 5, 0, 0, 76, 20, kGfxKernelErrorBadArguments}, // kind 0 is no object kind
    {S, 6, 1, 0, 0, 0, kGfxKernelErrorNoObject},       // no object 1
    {S, 7, 0, 0, 24, 0, kGfxKernelErrorNoObject},      // no object 0
    {S, 8, 0, 0, 0, 8, kOk},
    {C, 0, 4, 0, 0, 0, kOk},
    {C, 1, 4, 0, 0, 0, kOk},
    {C, 2, 2, 0, 0, 0, kOk},
    {C, 4, 1, 3, 0, 0, kGfxKernelErrorNoSurface}, // no surface 0
    {C, 5, 0, 0, 32, 0, kGfxKernelErrorBadArguments},
    {C, 6, 0, 0, 0, 0, kOk},
    {C, 7, 1, 0, 0, 0, kOk},
    {C, 8, 1, 0, 0, 0, kOk},
    {C, 9, 1, 0, 0, 0, kOk},
    {C, 10, 1, 0, 0, 0, kOk},
    {C, 11, 0, 0, 40, 40, kGfxKernelErrorNoSurface}, // no surface 0
    {C, 12, 0, 0, 0, 0, kOk},
    {C, 13, 0, 0, 0, 12, kOk},
    {C, 14, 2, 0, 0, 0, kOk},
    {C, 15, 1, 0, 0, 0, kOk},
    {C, 16, 1, 0, 0, 24, kGfxKernelErrorBadArguments},  // the scalar must be 0
    {C, 17, 0, 0, 16, 16, kGfxKernelErrorBadArguments}, // address 0
    {C, 18, 0, 0, 8, 0, kGfxKernelErrorNoObject},       // no range 0
    {C, 21, 0, 0, 58, 58, kOk},
    {C, 25, 0, 1, 0, 0, kOk},
    {D, 7, 2, 0, 0, 0, kOk},
};

TEST_F(KernelServiceTest, EveryMethodTakesExactlyItsCounts)
{
    for (const MethodRow& row : kProtocol)
    {
        // Names the row in every failure reported until the end of this iteration, since the
        // assertions below look the same for all rows.
        SCOPED_TRACE(::testing::Message()
                     << PlatformKernel::KindName(row.kind) << " method " << row.method);
        // A new connection for each row keeps state that one method leaves on its connection from
        // changing the answer to the next.
        const GfxKernelConnection connection = Open(row.kind);
        Buffers exact;
        EXPECT_EQ(Call(connection, row.method, exact, row.inScalars, row.inSize, row.outScalars,
                       row.outSize),
                  row.result);
        EXPECT_NE(PlatformKernel::MethodName(row.kind, row.method), nullptr);

        // One count off, in each of the four places and in both directions.
        for (int place = 0; place < 4; ++place)
        {
            // For the row {S, 1, 0, 5, 0, 0} this makes five calls: one input scalar, four and six
            // output scalars, one input byte, and one output byte.
            for (int delta : {-1, 1})
            {
                uint32_t counts[4] = {row.inScalars, row.outScalars, row.inSize, row.outSize};
                // The counts are unsigned, so 0 minus 1 would wrap to 4294967295 rather than give
                // a count one too low.
                if (counts[place] == 0 && delta < 0)
                {
                    continue;
                }
                // A delta of -1 converts to 0xFFFFFFFF, and the addition wraps to one less: 5
                // becomes 4.
                counts[place] += delta;
                Buffers off;
                // Rows that name a missing object or surface must give bad arguments here as well,
                // which shows that counts are checked before the inputs are looked at. The indices
                // run 0, 2, 1, 3 because Call wants the input size before the output count.
                EXPECT_EQ(
                    Call(connection, row.method, off, counts[0], counts[2], counts[1], counts[3]),
                    kGfxKernelErrorBadArguments)
                    << "place " << place << " delta " << delta;
                EXPECT_TRUE(off.OutputsUntouched());
            }
        }
        EXPECT_EQ(gfxKernelClose(connection), kGfxKernelSuccess);
    }
}

TEST_F(KernelServiceTest, MethodsNotInTheProtocolAreRefused)
{
    for (uint32_t kind : {S, C, D})
    {
        const GfxKernelConnection connection = Open(kind);
        // The range goes well past 25, the highest number listed, so that numbers after the end of
        // the table are tried as well as the gaps within it, such as 3.
        for (uint32_t method = 0; method < 64; ++method)
        {
            bool listed = false;
            for (const MethodRow& row : kProtocol)
            {
                listed = listed || (row.kind == kind && row.method == method);
            }
            Buffers b;
            // All counts are zero, so a listed method either succeeds without output or is refused
            // for its counts. Neither answer is a bad method, and neither may touch the buffers,
            // so the checks below hold for listed and unlisted numbers alike.
            const int32_t result = Call(connection, method, b, 0, 0, 0, 0);
            // Comparing two truth values checks both directions: an unlisted number must give a
            // bad method, and a listed one must not.
            EXPECT_EQ(result == kGfxKernelErrorBadMethod, !listed)
                << PlatformKernel::KindName(kind) << " method " << method << " result " << result;
            EXPECT_TRUE(b.OutputsUntouched());
        }
        gfxKernelClose(connection);
    }
}

TEST_F(KernelServiceTest, MissingBuffersForNonZeroCountsAreRefused)
{
    const GfxKernelConnection connection = Open(S);
    // An absurd count is refused, and read no further than the most any method takes.
    const uint64_t sixteen[16] = {};
    // The array has 16 elements while the count claims 100000, so a kernel that copied inputs by
    // the caller's count would read far outside it.
    EXPECT_EQ(gfxKernelCallMethod(connection, kGfxShareMethodStart, sixteen, 100000, nullptr, 0,
                                  nullptr, nullptr, nullptr, nullptr),
              kGfxKernelErrorBadArguments);
    // Refused calls are logged too, with the input scalars cut to 16.
    EXPECT_EQ(PlatformKernel::Log().back().inScalars.size(), 16u);
    // Five is the right count for this method, and eight below is the right size for the status
    // page, so the null buffer is the only reason left for a refusal.
    uint32_t five = 5;
    EXPECT_EQ(gfxKernelCallMethod(connection, kGfxShareMethodDeviceConfiguration, nullptr, 0,
                                  nullptr, 0, nullptr, &five, nullptr, nullptr),
              kGfxKernelErrorBadArguments);
    size_t eight = 8;
    EXPECT_EQ(gfxKernelCallMethod(connection, kGfxShareMethodStatusPage, nullptr, 0, nullptr, 0,
                                  nullptr, nullptr, nullptr, &eight),
              kGfxKernelErrorBadArguments);
    gfxKernelClose(connection);
}

TEST_F(KernelServiceTest, OpenChecksServiceAndKind)
{
    // A non-zero start value shows that a failed open leaves the caller's variable alone. A 0
    // could not be told from a kernel that clears it.
    GfxKernelConnection connection = 77;
    EXPECT_EQ(gfxKernelOpen(0x999, S, &connection), kGfxKernelErrorNoService);
    EXPECT_EQ(gfxKernelOpen(kService, 2, &connection), kGfxKernelErrorBadKind);
    EXPECT_EQ(gfxKernelOpen(kService, 3, &connection), kGfxKernelErrorBadKind);
    EXPECT_EQ(gfxKernelOpen(kService, S, nullptr), kGfxKernelErrorBadArguments);
    EXPECT_EQ(connection, 77u);
    EXPECT_EQ(PlatformKernel::OpenConnections(), 0u);

    const GfxKernelConnection group = Open(S);
    const GfxKernelConnection context = Open(C);
    // Opened on the other service to show that the counts below cover connections of every
    // service, not of one.
    const GfxKernelConnection display = Open(D, kOtherService);
    EXPECT_EQ(PlatformKernel::OpenConnections(), 3u);
    EXPECT_EQ(PlatformKernel::OpenConnections(S), 1u);
    EXPECT_EQ(PlatformKernel::OpenConnections(D), 1u);
    EXPECT_NE(group, context);
    EXPECT_NE(context, display);
    for (GfxKernelConnection c : {group, context, display})
    {
        EXPECT_EQ(gfxKernelClose(c), kGfxKernelSuccess);
    }
}

TEST_F(KernelServiceTest, ClosedAndUnknownConnectionsAreRefused)
{
    const GfxKernelConnection connection = Open(S);
    ASSERT_EQ(gfxKernelClose(connection), kGfxKernelSuccess);
    EXPECT_FALSE(PlatformKernel::IsOpen(connection));
    Buffers b;
    EXPECT_EQ(Call(connection, kGfxShareMethodStart, b, 0, 0, 0, 0), kGfxKernelErrorBadConnection);
    // Handle 0 stands for no connection: Open expects a successful open never to return it.
    EXPECT_EQ(Call(0, kGfxShareMethodStart, b, 0, 0, 0, 0), kGfxKernelErrorBadConnection);
    EXPECT_EQ(gfxKernelClose(connection), kGfxKernelErrorBadConnection);
    uint64_t address = 0, size = 0;
    EXPECT_EQ(gfxKernelMapMemory(connection, 1, &address, &size), kGfxKernelErrorBadConnection);
    EXPECT_EQ(gfxKernelUnmapMemory(connection, 1, 0), kGfxKernelErrorBadConnection);

    // A handle is never handed out again, not even after a reset.
    const GfxKernelConnection next = Open(S);
    EXPECT_NE(next, connection);
    // The connection in next is left open deliberately, because Reset has to end it, as the IsOpen
    // check below verifies. The test registers a service again before it opens another connection.
    PlatformKernel::Reset();
    AddServices({gfxtest::KernelService(kService)});
    const GfxKernelConnection afterReset = Open(S);
    EXPECT_NE(afterReset, next);
    EXPECT_NE(afterReset, connection);
    EXPECT_FALSE(PlatformKernel::IsOpen(next));
    gfxKernelClose(afterReset);
}

TEST_F(KernelServiceTest, DeviceConfigurationAndStatusPage)
{
    const GfxKernelConnection connection = Open(S);
    Buffers b;
    ASSERT_EQ(Call(connection, kGfxShareMethodDeviceConfiguration, b, 0, 0, 5, 0),
              kGfxKernelSuccess);
    // Words 0, 1 and 4 are set in SetUp. Words 2 and 3, 256 MiB and 512 MiB, are what the
    // KernelService helper supplies.
    const uint64_t expected[5] = {0x180000, 0x1111, 256u << 20, 512u << 20, 0xFFFFFFFF00000004ull};
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ(b.out[i], expected[i]) << "word " << i;
    }
    EXPECT_EQ(b.out[5], 0xEEEEEEEEEEEEEEEEull); // nothing past the method's count

    Buffers page;
    ASSERT_EQ(Call(connection, kGfxShareMethodStatusPage, page, 0, 0, 0, 8), kGfxKernelSuccess);
    uint64_t address = 0;
    // The method returns an address as eight raw bytes. Copying them avoids reading a byte array
    // through a pointer to a wider type.
    std::memcpy(&address, page.outStruct, 8);
    EXPECT_EQ(address % 4096, 0u);
    EXPECT_EQ(reinterpret_cast<void*>(address), PlatformKernel::StatusPage(kService));
    EXPECT_EQ(page.outStruct[8], 0xEE);
    // The value has its top bit set, so handling it as a signed number on the way would show. It
    // is written while the connection is open and read back after the close.
    ASSERT_TRUE(PlatformKernel::SetCompletedTimestamp(kService, 0xFFFFFFF0u));
    ASSERT_EQ(gfxKernelClose(connection), kGfxKernelSuccess);
    // The page belongs to the device and outlives the connection.
    uint32_t completed = 0;
    // The completed timestamp is a 32-bit value at byte 128 of the page.
    std::memcpy(&completed, reinterpret_cast<const uint8_t*>(address) + 128, 4);
    EXPECT_EQ(completed, 0xFFFFFFF0u);

    EXPECT_NE(PlatformKernel::StatusPage(kOtherService), PlatformKernel::StatusPage(kService));
    EXPECT_EQ(PlatformKernel::StatusPage(0x999), nullptr);
    EXPECT_FALSE(PlatformKernel::SetCompletedTimestamp(0x999, 1));
}

TEST_F(KernelServiceTest, ArmedFailureFiresAtTheKthMatchingCallOnly)
{
    const GfxKernelConnection group = Open(S);
    const GfxKernelConnection context = Open(C);
    // The arguments are kind, method, which matching call to fail, and the code to return. The log
    // is cleared after the opens, so log[0] below is the first Call.
    PlatformKernel::FailMethod(S, kGfxShareMethodDeviceConfiguration, 2, 0x1234);
    PlatformKernel::ClearLog();

    Buffers b;
    // Neither another method, nor the same number on another kind, nor a refused call counts.
    EXPECT_EQ(Call(group, kGfxShareMethodStart, b, 0, 0, 0, 0), kGfxKernelSuccess);
    EXPECT_EQ(Call(context, kGfxContextMethodReadBack, b, 0, 32, 0, 0), kGfxKernelErrorBadArguments);
    EXPECT_EQ(Call(group, kGfxShareMethodDeviceConfiguration, b, 0, 0, 4, 0),
              kGfxKernelErrorBadArguments);
    EXPECT_EQ(Call(group, kGfxShareMethodDeviceConfiguration, b, 0, 0, 5, 0), kGfxKernelSuccess);
    EXPECT_EQ(PlatformKernel::PendingFailures(), 1u);

    Buffers failing;
    EXPECT_EQ(Call(group, kGfxShareMethodDeviceConfiguration, failing, 0, 0, 5, 0), 0x1234);
    // An injected failure takes the place of the method's work: the caller gets the code and no
    // output, and the log record holds no output scalars.
    EXPECT_TRUE(failing.OutputsUntouched());
    EXPECT_EQ(PlatformKernel::PendingFailures(), 0u);
    EXPECT_EQ(Call(group, kGfxShareMethodDeviceConfiguration, b, 0, 0, 5, 0), kGfxKernelSuccess);

    const std::vector<CallRecord> log = PlatformKernel::Log();
    ASSERT_EQ(log.size(), 6u);
    // Index 2 is the call with four output scalars. It was refused for its count, so the armed
    // failure did not count it, and the failure fires at index 4 rather than 3.
    EXPECT_FALSE(log[2].counted);
    EXPECT_TRUE(log[3].counted);
    EXPECT_TRUE(log[4].injected);
    EXPECT_EQ(log[4].result, 0x1234);
    EXPECT_TRUE(log[4].outScalars.empty());
    EXPECT_FALSE(log[5].injected);
    // A failure that has fired is no longer pending but is still included here: PendingFailures
    // gave 0 above, and this gives 1.
    EXPECT_EQ(PlatformKernel::ClearFailures(), 1u);
    gfxKernelClose(group);
    gfxKernelClose(context);
}

// Every armed failure counts every matching call, also one another failure failed: failures
// at counts 1, 2 and 4 of one method fire at its first, second and fourth call. Two due at the
// same call cannot both fail it: the one armed first does, the other the next call.
TEST_F(KernelServiceTest, FailuresOfOneMethodEachFireAtTheirOwnCount)
{
    const GfxKernelConnection group = Open(S);
    using PlatformKernel::FailMethod;
    // Armed out of order to show that the count decides and not the order of arming. If calls
    // failed by another failure were not counted, 0x12 would come at the third call instead of the
    // second.
    FailMethod(S, kGfxShareMethodDeviceConfiguration, 4, 0x14);
    FailMethod(S, kGfxShareMethodDeviceConfiguration, 1, 0x11);
    FailMethod(S, kGfxShareMethodDeviceConfiguration, 2, 0x12);
    Buffers b;
    std::vector<int32_t> results;
    for (int i = 0; i < 5; ++i)
    {
        results.push_back(Call(group, kGfxShareMethodDeviceConfiguration, b, 0, 0, 5, 0));
    }
    EXPECT_EQ(results,
              (std::vector<int32_t>{0x11, 0x12, kGfxKernelSuccess, 0x14, kGfxKernelSuccess}));
    EXPECT_EQ(PlatformKernel::ClearFailures(), 3u);

    // Both are due at the first call. The first armed, 0x21, takes it, and 0x22 is carried over to
    // the second call rather than lost.
    FailMethod(S, kGfxShareMethodDeviceConfiguration, 1, 0x21);
    FailMethod(S, kGfxShareMethodDeviceConfiguration, 1, 0x22);
    results.clear();
    for (int i = 0; i < 3; ++i)
    {
        results.push_back(Call(group, kGfxShareMethodDeviceConfiguration, b, 0, 0, 5, 0));
    }
    EXPECT_EQ(results, (std::vector<int32_t>{0x21, 0x22, kGfxKernelSuccess}));
    EXPECT_EQ(PlatformKernel::PendingFailures(), 0u);
    gfxKernelClose(group);
}

TEST_F(KernelServiceTest, OpenMapAndLinkCanBeFailed)
{
    // The third argument is the method number or memory type. Open and Link have neither and pass
    // 0.
    PlatformKernel::FailAt(Operation::Open, C, 0, 1, 0x55);
    GfxKernelConnection connection = 0;
    EXPECT_EQ(gfxKernelOpen(kService, S, &connection), kGfxKernelSuccess); // other kind
    gfxKernelClose(connection);
    // The successful open above stored a handle here, so it must be cleared for the check below to
    // show that the failed open wrote nothing.
    connection = 0;
    EXPECT_EQ(gfxKernelOpen(kService, C, &connection), 0x55);
    EXPECT_EQ(connection, 0u);
    EXPECT_EQ(PlatformKernel::OpenConnections(), 0u);

    const GfxKernelConnection context = Open(C);
    const GfxKernelConnection group = Open(S);
    // The Map failure is tied to the fence page, so mapping the shared page first must neither
    // trigger nor use it up. The Link failure is armed under the kind of the connection passed
    // first, the context.
    PlatformKernel::FailAt(Operation::Map, C, kGfxContextMemoryFencePage, 1, 0x56);
    PlatformKernel::FailAt(Operation::Link, C, 0, 1, 0x57);
    uint64_t address = 0, size = 0;
    EXPECT_EQ(gfxKernelMapMemory(context, kGfxContextMemorySharedPage, &address, &size),
              kGfxKernelSuccess);
    EXPECT_EQ(gfxKernelUnmapMemory(context, kGfxContextMemorySharedPage, address),
              kGfxKernelSuccess);
    address = 0;
    EXPECT_EQ(gfxKernelMapMemory(context, kGfxContextMemoryFencePage, &address, &size), 0x56);
    EXPECT_EQ(address, 0u);
    EXPECT_EQ(gfxKernelLink(context, group), 0x57);
    // An injected link failure leaves the context unlinked, and the same link then succeeds on a
    // second try.
    EXPECT_EQ(PlatformKernel::LinkedShareGroup(context), 0u);
    EXPECT_EQ(gfxKernelLink(context, group), kGfxKernelSuccess);
    EXPECT_EQ(PlatformKernel::ClearFailures(), 3u);
    gfxKernelClose(context);
    gfxKernelClose(group);
}

TEST_F(KernelServiceTest, LogKeepsInputsAndOutputs)
{
    const GfxKernelConnection context = Open(C);
    const GfxKernelConnection group = Open(S);
    PlatformKernel::ClearLog();
    const uint64_t rectangle[4] = {1, 2, 640, 480};
    EXPECT_EQ(gfxKernelCallMethod(context, kGfxContextMethodRectangle, rectangle, 4, nullptr, 0,
                                  nullptr, nullptr, nullptr, nullptr),
              kGfxKernelSuccess);
    uint8_t readBack[32];
    // Every byte differs, so a log that shifted or shortened the input would not match. The call
    // is refused, yet its input must still be recorded.
    for (int i = 0; i < 32; ++i)
    {
        readBack[i] = static_cast<uint8_t>(i);
    }
    gfxKernelCallMethod(context, kGfxContextMethodReadBack, nullptr, 0, readBack, 32, nullptr,
                        nullptr, nullptr, nullptr);
    uint64_t words[5];
    uint32_t count = 5;
    gfxKernelCallMethod(group, kGfxShareMethodDeviceConfiguration, nullptr, 0, nullptr, 0, words,
                        &count, nullptr, nullptr);
    gfxKernelClose(context);

    // Taken before the group is closed, so it holds exactly three calls and one close.
    const std::vector<CallRecord> log = PlatformKernel::Log();
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[0].operation, Operation::Call);
    EXPECT_EQ(log[0].connection, context);
    EXPECT_EQ(log[0].kind, C);
    EXPECT_EQ(log[0].service, kService);
    EXPECT_EQ(log[0].number, kGfxContextMethodRectangle);
    EXPECT_EQ(log[0].inScalars, std::vector<uint64_t>(rectangle, rectangle + 4));
    EXPECT_EQ(log[0].result, kGfxKernelSuccess);
    EXPECT_EQ(log[1].result, kGfxKernelErrorBadArguments);
    EXPECT_EQ(log[1].inStruct, std::vector<uint8_t>(readBack, readBack + 32));
    EXPECT_EQ(log[2].outScalars, std::vector<uint64_t>(words, words + 5));
    EXPECT_EQ(log[3].operation, Operation::Close);
    // The record keeps the connection's kind although the connection no longer exists when the log
    // is read.
    EXPECT_EQ(log[3].kind, C);
    gfxKernelClose(group);
}

TEST_F(KernelServiceTest, ContextMemoryIsMappedPerConnection)
{
    const GfxKernelConnection context = Open(C);
    const GfxKernelConnection other = Open(C);
    const GfxKernelConnection group = Open(S);
    uint64_t shared = 0, fence = 0, again = 0, elsewhere = 0, size = 0;
    ASSERT_EQ(gfxKernelMapMemory(context, kGfxContextMemorySharedPage, &shared, &size),
              kGfxKernelSuccess);
    EXPECT_EQ(size, 4096u);
    EXPECT_EQ(shared % 4096, 0u);
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(shared);
    for (size_t i = 0; i < size; ++i)
    {
        // ASSERT stops at the first non-zero byte instead of reporting up to 4096 of them.
        ASSERT_EQ(bytes[i], 0) << "byte " << i;
    }
    ASSERT_EQ(gfxKernelMapMemory(context, kGfxContextMemoryFencePage, &fence, &size),
              kGfxKernelSuccess);
    EXPECT_NE(fence, shared);
    // Mapping the shared page again returns the same address but counts as a second mapping, so it
    // takes two unmaps below before a third is refused.
    ASSERT_EQ(gfxKernelMapMemory(context, kGfxContextMemorySharedPage, &again, &size),
              kGfxKernelSuccess);
    EXPECT_EQ(again, shared); // the same memory again
    // The page belongs to the connection: another context on the same service gets its own.
    ASSERT_EQ(gfxKernelMapMemory(other, kGfxContextMemorySharedPage, &elsewhere, &size),
              kGfxKernelSuccess);
    EXPECT_NE(elsewhere, shared);

    EXPECT_EQ(gfxKernelMapMemory(group, kGfxContextMemorySharedPage, &again, &size),
              kGfxKernelErrorBadMemoryType);
    EXPECT_EQ(gfxKernelMapMemory(context, 3, &again, &size), kGfxKernelErrorBadMemoryType);
    EXPECT_EQ(gfxKernelMapMemory(context, 1, nullptr, &size), kGfxKernelErrorBadArguments);

    // The address has to match the memory type. This refused unmap must not use up a mapping,
    // since both unmaps that follow still have to succeed.
    EXPECT_EQ(gfxKernelUnmapMemory(context, kGfxContextMemorySharedPage, fence),
              kGfxKernelErrorNotMapped);
    EXPECT_EQ(gfxKernelUnmapMemory(context, kGfxContextMemorySharedPage, shared),
              kGfxKernelSuccess);
    EXPECT_EQ(gfxKernelUnmapMemory(context, kGfxContextMemorySharedPage, shared),
              kGfxKernelSuccess);
    EXPECT_EQ(gfxKernelUnmapMemory(context, kGfxContextMemorySharedPage, shared),
              kGfxKernelErrorNotMapped);
    // The fence page is still mapped; closing frees it (the leak checker would see it otherwise).
    for (GfxKernelConnection c : {context, other, group})
    {
        gfxKernelClose(c);
    }
    EXPECT_TRUE(gfxtest::NoLeakedMemory());
}

TEST_F(KernelServiceTest, AFencePageMappedAgainDoublesAndKeepsItsSlots)
{
    const GfxKernelConnection context = Open(C);
    uint64_t first = 0, size = 0;
    ASSERT_EQ(gfxKernelMapMemory(context, kGfxContextMemoryFencePage, &first, &size),
              kGfxKernelSuccess);
    ASSERT_EQ(size, 4096u);
    uint8_t* page = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(first));
    for (int i = 0; i < 4096; ++i)
    {
        // Neighbouring bytes differ, for example 1, 8, 15, so contents copied to the wrong offset
        // are noticed.
        page[i] = static_cast<uint8_t>(i * 7 + 1);
    }
    uint64_t second = 0;
    ASSERT_EQ(gfxKernelMapMemory(context, kGfxContextMemoryFencePage, &second, &size),
              kGfxKernelSuccess);
    EXPECT_EQ(size, 8192u);
    const uint8_t* grown = reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(second));
    for (int i = 0; i < 8192; ++i)
    {
        // The first 4096 bytes carry over what was written through the first mapping, and the
        // added half reads as zero. From here on the test uses only the address returned last.
        ASSERT_EQ(grown[i], i < 4096 ? static_cast<uint8_t>(i * 7 + 1) : 0) << "byte " << i;
    }

    // Without growth the same page comes back.
    PlatformKernel::SetFencePageGrowth(false);
    uint64_t third = 0;
    ASSERT_EQ(gfxKernelMapMemory(context, kGfxContextMemoryFencePage, &third, &size),
              kGfxKernelSuccess);
    EXPECT_EQ(third, second);
    EXPECT_EQ(size, 8192u);
    // The fence page was mapped three times and never unmapped, so closing alone has to release
    // everything, including what the growth replaced.
    gfxKernelClose(context);
    EXPECT_TRUE(gfxtest::NoLeakedMemory());
}

TEST_F(KernelServiceTest, LinkJoinsAContextToAShareGroupOfItsService)
{
    const GfxKernelConnection context = Open(C);
    const GfxKernelConnection group = Open(S);
    const GfxKernelConnection foreignGroup = Open(S, kOtherService);
    const GfxKernelConnection display = Open(D);
    // The order of arguments matters: the context comes first and the share group second. A wrong
    // kind or a group of another service is a bad link, while a handle that was never opened is a
    // bad connection.
    EXPECT_EQ(gfxKernelLink(group, context), kGfxKernelErrorBadLink);
    EXPECT_EQ(gfxKernelLink(context, display), kGfxKernelErrorBadLink);
    EXPECT_EQ(gfxKernelLink(context, foreignGroup), kGfxKernelErrorBadLink);
    EXPECT_EQ(gfxKernelLink(context, 0xFFFF), kGfxKernelErrorBadConnection);
    // None of the four refused attempts may leave a partial link behind.
    EXPECT_EQ(PlatformKernel::LinkedShareGroup(context), 0u);
    ASSERT_EQ(gfxKernelLink(context, group), kGfxKernelSuccess);
    EXPECT_EQ(PlatformKernel::LinkedShareGroup(context), group);
    gfxKernelClose(group);
    EXPECT_EQ(PlatformKernel::LinkedShareGroup(context), 0u); // the link goes with the group
    for (GfxKernelConnection c : {context, foreignGroup, display})
    {
        gfxKernelClose(c);
    }
}

TEST_F(KernelServiceTest, ServicesNeedADistinctNonZeroHandle)
{
    EXPECT_FALSE(PlatformKernel::AddService(gfxtest::KernelService(0)));
    // SetUp has already registered this handle, so a second service with it is refused.
    EXPECT_FALSE(PlatformKernel::AddService(gfxtest::KernelService(kService)));
    EXPECT_TRUE(PlatformKernel::AddService(gfxtest::KernelService(0x43)));
}

TEST_F(KernelServiceTest, WalkerFailsEachCountedOperationOnce)
{
    // An operation that opens, reads the configuration and closes, and reports failure.
    const size_t failed = gfxtest::ForEachKernelFailure(
        [](gfxtest::KernelFailurePoint& p)
        {
            // Arming comes before the open so that the open is itself one of the operations that
            // can be failed.
            p.Arm();
            GfxKernelConnection connection = 0;
            bool ok = gfxKernelOpen(kService, S, &connection) == kGfxKernelSuccess;
            if (ok)
            {
                uint64_t words[5];
                uint32_t count = 5;
                // The second call is skipped when the first fails, so a run with an injected
                // failure ends at the failed operation and goes straight to the close.
                ok = gfxKernelCallMethod(connection, kGfxShareMethodDeviceConfiguration, nullptr, 0,
                                         nullptr, 0, words, &count, nullptr, nullptr) == 0 &&
                     gfxKernelCallMethod(connection, kGfxShareMethodStart, nullptr, 0, nullptr, 0,
                                         nullptr, nullptr, nullptr, nullptr) == 0;
                // Reached whether the calls succeeded or not, so no run leaves its connection open
                // for the next.
                gfxKernelClose(connection);
            }
            // The body must report failure exactly when a failure was injected. A swallowed error,
            // or a failure in a run without an injected one, breaks the equality.
            EXPECT_EQ(ok, !p.Disarm());
        });
    // The three are the open, the configuration call and the start call. The close is not among
    // the operations that get failed.
    EXPECT_EQ(failed, 3u);
}
} // namespace
