// KernelFixture.cpp: the stand-in kernel fixture and the kernel-failure walker's points.
#include "support/KernelFixture.h"

#include <algorithm>

namespace gfxtest
{
// Supports kernel tests with resource accounting and one-at-a-time failure injection. Arming a
// failure point marks the current end of the kernel's log and, if it has a target, plants that
// failure. Disarming clears it and turns the counted records logged since the mark into targets,
// which later points can fail one by one. Resource snapshots compared around a run show what it
// left behind, and the test base checks the same counters at teardown. All of this reads state
// shared through PlatformKernel, so arming, the operation and disarming must happen in that order.
PlatformKernel::ServiceConfig KernelService(uint32_t handle, uint64_t chip, uint64_t memory2,
                                            uint64_t memory3)
{
    PlatformKernel::ServiceConfig service;
    service.handle = handle;
    service.configuration[0] = chip;
    service.configuration[2] = memory2;
    service.configuration[3] = memory3;
    return service;
}

void ReleaseObjectsNotIn(GfxKernelConnection connection, const std::vector<uint32_t>& before)
{
    for (uint32_t id : PlatformKernel::ObjectIds())
    {
        // With 3 and 5 in `before` and 3, 5 and 9 live, only 9 is released.
        if (std::find(before.begin(), before.end(), id) == before.end())
        {
            // Scalar inputs are passed by address as 64-bit words, so the 32-bit id is widened
            // into a local first. The call's result is dropped, so a release that fails here goes
            // unreported.
            const uint64_t scalar = id;
            gfxKernelCallMethod(connection, kGfxShareMethodReleaseObject, &scalar, 1, nullptr, 0,
                                nullptr, nullptr, nullptr, nullptr);
        }
    }
}

KernelResources KernelResources::Now()
{
    KernelResources now;
    now.connections = PlatformKernel::OpenConnections();
    now.objects = PlatformKernel::LiveObjects();
    now.reclaimedAtClose = PlatformKernel::ObjectsReclaimedAtClose();
    now.memoryEntries = PlatformKernel::LiveMemoryEntries();
    now.memoryMappings = PlatformKernel::LiveMemoryMappings();
    now.gpuVisible = PlatformKernel::GpuVisibleRanges().size();
    now.gpuVisibleReclaimedAtClose = PlatformKernel::GpuVisibleReclaimedAtClose();
    return now;
}

// A new field must be added here as well as in Now() and the stream operator, or the walker's
// before-and-after comparison will miss a leak in it.
bool KernelResources::operator==(const KernelResources& other) const
{
    return connections == other.connections && objects == other.objects &&
           reclaimedAtClose == other.reclaimedAtClose && memoryEntries == other.memoryEntries &&
           memoryMappings == other.memoryMappings && gpuVisible == other.gpuVisible &&
           gpuVisibleReclaimedAtClose == other.gpuVisibleReclaimedAtClose;
}

// GoogleTest uses this operator to print both sides of a failed EXPECT_EQ, so a leak report names
// the count that moved.
std::ostream& operator<<(std::ostream& out, const KernelResources& r)
{
    return out << "{connections " << r.connections << ", kernel objects " << r.objects
               << ", objects reclaimed at close " << r.reclaimedAtClose << ", memory entries "
               << r.memoryEntries << ", mappings " << r.memoryMappings << ", GPU-visible ranges "
               << r.gpuVisible << ", GPU-visible ranges reclaimed at close "
               << r.gpuVisibleReclaimedAtClose << "}";
}

void KernelTest::SetUp()
{
    PlatformKernel::Reset();
    PlatformHost::ResetCallbacks();
    // Baselines are read after the reset, because teardown compares these two counts with their
    // starting values rather than with zero.
    m_memoryEntries = PlatformKernel::LiveMemoryEntries();
    m_memoryMappings = PlatformKernel::LiveMemoryMappings();
}

void KernelTest::TearDown()
{
    // These are EXPECT checks, so one failure hides none of the others and the resets at the end
    // still run. Those resets must stay last, since the checks read the state they reset.
    EXPECT_EQ(PlatformKernel::OpenConnections(), 0u) << "kernel connections left open";
    EXPECT_EQ(PlatformKernel::LiveObjects(), 0u) << "kernel objects left alive";
    EXPECT_EQ(PlatformKernel::ObjectsReclaimedAtClose(), 0u)
        << "connections closed with kernel objects still alive";
    EXPECT_EQ(PlatformKernel::GpuVisibleRanges().size(), 0u) << "GPU-visible ranges left";
    EXPECT_EQ(PlatformKernel::GpuVisibleReclaimedAtClose(), 0u)
        << "connections closed with GPU-visible ranges still alive";
    EXPECT_EQ(PlatformKernel::LiveMemoryEntries(), m_memoryEntries) << "memory entries left";
    EXPECT_EQ(PlatformKernel::LiveMemoryMappings(), m_memoryMappings) << "mappings left";
    PlatformKernel::Reset();
    PlatformHost::ResetCallbacks();
}

void KernelTest::AddServices(std::initializer_list<PlatformKernel::ServiceConfig> services)
{
    for (const PlatformKernel::ServiceConfig& service : services)
    {
        // A failed ASSERT returns from this helper only: the remaining services are not added, but
        // the calling test carries on.
        ASSERT_TRUE(PlatformKernel::AddService(service)) << "service " << service.handle;
    }
}

std::string Describe(const KernelFailureTarget& target)
{
    std::string text = std::string(PlatformKernel::OperationName(target.operation)) + " #" +
                       std::to_string(target.k) + " on a " + PlatformKernel::KindName(target.kind) +
                       " connection";
    // Opens and links carry no number, so they get no suffix. The second call of method 6 ends in
    // "of method 6" after its "#2".
    if (target.operation == PlatformKernel::Operation::Call)
    {
        text += " of method " + std::to_string(target.number);
    }
    else if (target.operation == PlatformKernel::Operation::Map)
    {
        text += " of memory type " + std::to_string(target.number);
    }
    return text;
}

void KernelFailurePoint::Arm()
{
    m_armed = true;
    m_everArmed = true;
    // Records before this index belong to set-up and never become targets.
    m_logStart = PlatformKernel::LogSize();
    if (m_failing)
    {
        PlatformKernel::FailAt(m_target.operation, m_target.kind, m_target.number, m_target.k,
                               m_code);
    }
}

bool KernelFailurePoint::Disarm()
{
    // The walker disarms again after an operation that already did so. Returning the stored result
    // keeps the same log records from being added to m_seen twice.
    if (!m_armed)
    {
        return m_fired;
    }
    m_armed = false;
    m_fired = PlatformKernel::ClearFailures() > 0;
    const std::vector<PlatformKernel::CallRecord> log = PlatformKernel::Log();
    for (size_t i = m_logStart; i < log.size(); ++i)
    {
        const PlatformKernel::CallRecord& record = log[i];
        if (!record.counted)
        {
            continue;
        }
        // Opens and links are counted by kind alone.
        const bool numbered = record.operation != PlatformKernel::Operation::Open &&
                              record.operation != PlatformKernel::Operation::Link;
        // Using 0 for opens and links makes every one on the same kind of connection match in the
        // count below.
        KernelFailureTarget target = {record.operation, record.kind, numbered ? record.number : 0,
                                      1};
        // k starts at 1 and rises for each earlier match, so calls of methods 6, 6 and 9 on one
        // kind get k = 1, 2 and 1.
        for (const KernelFailureTarget& earlier : m_seen)
        {
            if (earlier.operation == target.operation && earlier.kind == target.kind &&
                earlier.number == target.number)
            {
                ++target.k;
            }
        }
        m_seen.push_back(target);
    }
    return m_fired;
}
} // namespace gfxtest
