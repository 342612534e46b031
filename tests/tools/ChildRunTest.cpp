// ChildRunTest.cpp: the host program's child process: its exit status handed back, the signal
// that ended it, its quiet form, the record it shares with the parent, and the report the
// program prints of a child that ended by a signal.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tools/host/ChildRun.h"

namespace
{
using gfxhost::ChildEnd;
using gfxhost::RunInChild;

// The child ends by `signal` with the default action, whatever handler a sanitizer installed.
[[noreturn]] void EndBy(int signal)
{
    std::signal(signal, SIG_DFL);
    std::raise(signal);
    std::_Exit(99);
}

TEST(ChildRun, HandsBackTheExitStatusOrTheSignalAndSharesItsRecord)
{
    gfxhost::SharedRunRecord* record = gfxhost::MapSharedRunRecord();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->step[0], '\0');
    const ChildEnd exited = RunInChild(
        [&]()
        {
            std::snprintf(record->step, sizeof(record->step), "%s", "gldCreateContext");
            record->useCount = 7;
            return 5;
        },
        true);
    EXPECT_TRUE(exited.started);
    EXPECT_TRUE(exited.exited);
    EXPECT_EQ(exited.status, 5);
    EXPECT_STREQ(record->step, "gldCreateContext");
    EXPECT_EQ(record->useCount, 7u);
    gfxhost::UnmapSharedRunRecord(record);

    for (const int signal : {SIGABRT, SIGSEGV, SIGKILL})
    {
        const ChildEnd ended = RunInChild([signal]() -> int { EndBy(signal); }, true);
        EXPECT_TRUE(ended.started) << signal;
        EXPECT_FALSE(ended.exited) << signal;
        EXPECT_EQ(ended.signal, signal);
    }
}

// The parent's pending output is written once, before the child starts, and a quiet child's
// output goes nowhere.
TEST(ChildRun, OutputIsWrittenOnceAndAQuietChildSaysNothing)
{
    testing::internal::CaptureStdout();
    std::printf("before the child ");
    RunInChild(
        []()
        {
            std::printf("from the quiet child ");
            return 0;
        },
        true);
    RunInChild(
        []()
        {
            std::printf("from the child");
            return 0;
        },
        false);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "before the child from the child");
}

// The driver ends the client by aborting; any other signal is a crash; the step and each armed
// failure are named.
TEST(ChildRun, TheReportOfAnEndedRunSaysHowAndWhere)
{
    ChildEnd end;
    end.started = true;
    end.signal = SIGABRT;
    const std::string abortText =
        gfxhost::EndedRunReport("gfxhost", end, "gldCreateContext", {"context:16", "share:open:2"});
    const std::string expected = std::string("gfxhost: the driver ended the client (signal ") +
                                 std::to_string(SIGABRT) + ", " + strsignal(SIGABRT) +
                                 ") during gldCreateContext: the run stopped there, so what it "
                                 "would have printed after that step (the command buffers, the "
                                 "armed failures, the kernel's summary) is missing\n"
                                 "  armed: --fail context:16\n"
                                 "  armed: --fail share:open:2\n";
    EXPECT_EQ(abortText, expected);

    end.signal = SIGSEGV;
    const std::string crash = gfxhost::EndedRunReport("gfxhost", end, "", {});
    EXPECT_EQ(crash.rfind(std::string("gfxhost: the run crashed (signal ") +
                              std::to_string(SIGSEGV) + ", " + strsignal(SIGSEGV) +
                              ") during the run: ",
                          0),
              0u)
        << crash;
    EXPECT_EQ(crash.find("armed:"), std::string::npos) << crash;
}
} // namespace
