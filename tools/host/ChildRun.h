// ChildRun.h: the host program runs the driver in a child process, so that a driver that ends
// the client (as it must after some kernel failures) ends only the child, and the host program
// reports where and how rather than disappearing with it.
//
// Parent and child share one record, mapped before the child starts: the child writes into it
// the step it is at (before each call into the driver that may end the process) and, on a dry
// run, what it did with the kernel; the parent reads it after the child ended.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "tools/host/KernelFailures.h"

namespace gfxhost
{
constexpr size_t kMaxKernelUseEntries = 1024;

struct SharedRunRecord
{
    char step[256];
    uint32_t useCount;
    KernelUseEntry use[kMaxKernelUseEntries];
};

// The record shared with children from now on (zeroed), or null when it cannot be mapped.
SharedRunRecord* MapSharedRunRecord();
void UnmapSharedRunRecord(SharedRunRecord* record);

// How the child ended.
struct ChildEnd
{
    bool started = false; // false: no child process could be made (nothing ran)
    bool exited = false;  // it returned or exited: `status` is its exit status
    int status = 0;
    int signal = 0; // otherwise the signal that ended it
};

// Runs `body` in a child process whose exit status is body's result, and waits for it. The
// parent's buffered output is written out first. With `quiet` the child's standard output and
// error go nowhere.
ChildEnd RunInChild(const std::function<int()>& body, bool quiet);
} // namespace gfxhost
