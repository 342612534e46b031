// KernelFixture.h: a configured stand-in kernel for a test, and a walker that runs an
// operation once for every kernel operation it makes, with that operation failing.
//
// KernelTest resets the stand-in kernel and the host callbacks before each test and checks
// after it that no kernel connection was left open and no kernel object left alive or
// reclaimed by a closing connection.
//
// ForEachKernelFailure, in the manner of ForEachAllocationFailure:
//   gfxtest::ForEachKernelFailure([&](gfxtest::KernelFailurePoint& p) {
//       ... set-up (never failed) ...
//       p.Arm();                       // from here the step's kernel operation fails
//       op();
//       bool failed = p.Disarm();
//       ... check the outcome for failed / !failed ...
//   });
// The first run fails nothing and records which counted kernel operations (opens, method
// calls, maps, links) the operation makes after Arm(); then one run per recorded operation
// makes exactly that one fail. After every run the open connections, live kernel objects,
// GPU-visible ranges, memory entries and mappings must be back where they were, no connection
// may have closed with objects or GPU-visible ranges still alive, and the leak checker must
// find nothing. Operations whose failure ends the client (a death test checks those) can be
// left out of the walk with `endsClient`.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/Host/HostFramework.h"
#include "Platform/Kernel/KernelControl.h"
#include "support/LeakCheck.h"

namespace gfxtest
{
// The result a walker's injected failures return: non-zero and none of the kernel's own.
constexpr int32_t kInjectedKernelError = 0x7E57;

// A service with configuration words {chip, 0, memory2, memory3, 0}.
PlatformKernel::ServiceConfig KernelService(uint32_t handle, uint64_t chip = 0x100000,
                                            uint64_t memory2 = 256ull << 20,
                                            uint64_t memory3 = 512ull << 20);

// What a failure path can leave behind in the stand-in kernel and the memory service.
struct KernelResources
{
    size_t connections = 0;
    size_t objects = 0;
    size_t reclaimedAtClose = 0;
    size_t memoryEntries = 0;
    size_t memoryMappings = 0;
    size_t gpuVisible = 0;
    size_t gpuVisibleReclaimedAtClose = 0;

    static KernelResources Now();
    bool operator==(const KernelResources& other) const;
};
std::ostream& operator<<(std::ostream& out, const KernelResources& resources);

class KernelTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
    static void AddServices(std::initializer_list<PlatformKernel::ServiceConfig> services);

private:
    size_t m_memoryEntries = 0;
    size_t m_memoryMappings = 0;
};

// One kernel operation to fail: the k-th counted operation of its kind, type and number.
struct KernelFailureTarget
{
    PlatformKernel::Operation operation;
    uint32_t kind;
    uint32_t number;
    uint64_t k;
};

std::string Describe(const KernelFailureTarget& target);

class KernelFailurePoint
{
public:
    KernelFailurePoint() = default; // fails nothing: the walker's first run
    KernelFailurePoint(const KernelFailureTarget& target, int32_t code)
        : m_target(target), m_code(code), m_failing(true)
    {
    }
    void Arm();
    // Stops; returns whether this run's failure fired. May be called repeatedly.
    bool Disarm();
    bool EverArmed() const { return m_everArmed; }
    std::string Description() const
    {
        return m_failing ? Describe(m_target) : std::string("nothing");
    }
    // The counted operations logged between Arm() and Disarm(), as targets.
    const std::vector<KernelFailureTarget>& Seen() const { return m_seen; }

private:
    KernelFailureTarget m_target = {};
    int32_t m_code = 0;
    bool m_failing = false;
    bool m_armed = false;
    bool m_everArmed = false;
    bool m_fired = false;
    size_t m_logStart = 0;
    std::vector<KernelFailureTarget> m_seen;
};

// Releases (share-group method 6 on `connection`) every live object whose id is not in
// `before`: the objects a refused release left in the kernel.
void ReleaseObjectsNotIn(GfxKernelConnection connection, const std::vector<uint32_t>& before);

// Whether a failure of the target ends the client; such targets are not failed by the walk.
typedef bool (*KernelFailureFilter)(const KernelFailureTarget& target);

// Returns the number of kernel operations that were failed.
template <class Op>
size_t ForEachKernelFailure(Op&& op, int32_t code = kInjectedKernelError,
                            KernelFailureFilter endsClient = nullptr)
{
    std::vector<KernelFailureTarget> targets;
    {
        const KernelResources before = KernelResources::Now();
        KernelFailurePoint point;
        op(point);
        if (!point.EverArmed())
        {
            ADD_FAILURE() << "operation never called Arm()";
            return 0;
        }
        point.Disarm();
        for (const KernelFailureTarget& target : point.Seen())
        {
            if (endsClient == nullptr || !endsClient(target))
            {
                targets.push_back(target);
            }
        }
        EXPECT_EQ(KernelResources::Now(), before) << "kernel resources leaked without a failure";
        EXPECT_TRUE(NoLeakedMemory()) << "memory leaked without a failure";
    }
    for (size_t i = 0; i < targets.size(); ++i)
    {
        const KernelResources before = KernelResources::Now();
        KernelFailurePoint point(targets[i], code);
        op(point);
        const bool fired = point.Disarm();
        EXPECT_TRUE(fired) << point.Description() << " was not made again in the failing run";
        EXPECT_EQ(KernelResources::Now(), before)
            << "kernel resources leaked when " << point.Description() << " failed";
        EXPECT_TRUE(NoLeakedMemory()) << "memory leaked when " << point.Description() << " failed";
        if (::testing::Test::HasFatalFailure())
        {
            return i;
        }
    }
    return targets.size();
}
} // namespace gfxtest
