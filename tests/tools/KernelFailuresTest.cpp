// KernelFailuresTest.cpp: the host program's checks of --fail against what a run does with the
// kernel, before the run (a failure that can never fire is refused) and after it (each failure
// matched with the operation it failed, or reported as never reached), on logs made by hand.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tools/host/KernelFailures.h"

namespace
{
using gfxhost::KernelFailure;
using gfxhost::KernelUse;
using PlatformKernel::CallRecord;
using PlatformKernel::Operation;

CallRecord Record(Operation operation, uint32_t kind, uint32_t number, bool counted = true,
                  int32_t result = 0, bool injected = false)
{
    CallRecord record;
    record.operation = operation;
    record.kind = kind;
    record.number = number;
    record.connection = 5;
    record.service = 0x1000;
    record.counted = counted;
    record.result = result;
    record.injected = injected;
    return record;
}

KernelFailure Failure(const std::string& text)
{
    KernelFailure failure;
    std::string why;
    EXPECT_TRUE(gfxhost::ParseFailure(text, failure, why)) << why;
    return failure;
}

// A run that opened a share group (and called its method 1), opened, linked and closed a
// context and called its method 16; a call of context method 99 the kernel refused for its
// arguments counts for nothing.
std::vector<CallRecord> ARun()
{
    return {
        Record(Operation::Open, kGfxConnectionShareGroup, 0),
        Record(Operation::Call, kGfxConnectionShareGroup, 1),
        Record(Operation::Open, kGfxConnectionContext, 0),
        Record(Operation::Link, kGfxConnectionContext, 3),
        Record(Operation::Call, kGfxConnectionContext, 16),
        Record(Operation::Call, kGfxConnectionContext, 99, false, kGfxKernelErrorBadArguments),
        Record(Operation::Map, kGfxConnectionContext, 1),
        Record(Operation::Close, kGfxConnectionContext, 0),
    };
}

TEST(KernelFailures, AFailureOfAnOperationTheRunNeverMakesIsRefusedWithWhatItMakes)
{
    KernelUse use;
    use.AddLog(ARun());
    const std::string makes = "context: open, link, method 16 (next command buffer); share "
                              "group: open, method 1 (device configuration)";
    EXPECT_EQ(use.Text(), makes);
    const struct
    {
        const char* failure;
        const char* why; // empty: it can fire
    } cases[] = {
        {"share:open:7", ""},
        {"share:1", ""},
        {"context:link", ""},
        {"context:16:2:5", ""},
        {"display:open", "the run opens no display surface connection"},
        {"display:7", "the run never calls display surface method 7"},
        {"share:link", "the run links no share group connection"},
        {"context:99", "the run never calls context method 99"},
        {"share:16", "the run never calls share group method 16"},
    };
    for (const auto& c : cases)
    {
        std::string why;
        const bool fires = gfxhost::FailureCanFire(Failure(c.failure), use, why);
        EXPECT_EQ(fires, *c.why == '\0') << c.failure;
        if (!fires)
        {
            EXPECT_EQ(why, std::string(c.why) + "; it makes " + makes) << c.failure;
        }
    }
    EXPECT_EQ(KernelUse().Text(), "nothing");
}

TEST(KernelFailures, TheUseTravelsAsEntriesAndComesBackTheSame)
{
    KernelUse use;
    use.AddLog(ARun());
    KernelUse copy;
    for (const gfxhost::KernelUseEntry& entry : use.Entries())
    {
        copy.Add(entry);
    }
    EXPECT_EQ(use.Entries().size(), 5u); // two opens, a link, two methods
    EXPECT_EQ(copy.Text(), use.Text());
}

// Each injected operation belongs to the first failure of its target and code without one; a
// failure left without is reported with the count of its operations the run made.
TEST(KernelFailures, TheReportMatchesEachFiredFailureWithItsOperation)
{
    std::vector<CallRecord> log = ARun();
    log.push_back(Record(Operation::Call, kGfxConnectionContext, 16, true, 0x7E57, true));
    log.push_back(
        Record(Operation::Open, kGfxConnectionShareGroup, 0, true, kGfxKernelErrorNoMemory, true));
    const std::vector<KernelFailure> failures = {
        Failure("context:16:3:0x7e57"), Failure("share:open:2"), Failure("context:16:9:0x7e57"),
        Failure("context:link:2")};
    size_t neverReached = 0;
    const std::vector<std::string> lines = gfxhost::FailureReport(failures, log, neverReached);
    const std::vector<std::string> expected = {
        "--fail context:16:3:0x7e57: fired: call context method 16 (next command buffer) on "
        "connection 5 = 0x7e57",
        "--fail share:open:2: fired: open share group of service 0x1000 = 0x2c7 (out of memory)",
        "--fail context:16:9:0x7e57: armed, never reached: K is 9, and the run made 2 (call "
        "context method 16 (next command buffer))",
        "--fail context:link:2: armed, never reached: K is 2, and the run made 1 (link context)",
    };
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(neverReached, 2u);
}
} // namespace
