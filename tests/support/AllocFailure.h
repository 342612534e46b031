// AllocFailure.h: runs an operation once for every allocation it makes, with that
// allocation failing, and checks that nothing leaks on any of those paths.
//
// Usage:
//   gfxtest::ForEachAllocationFailure([](gfxtest::AllocFailurePoint& p) {
//       CArray<int, GHAL3D::CAllocator> a;      // set-up: never failed
//       ... fill a ...
//       p.Arm();                                // from here the chosen allocation fails
//       bool ok = a.SetElement(100, 7);
//       if (p.Disarm()) { EXPECT_FALSE(ok); ... a unchanged ... }
//       else            { EXPECT_TRUE(ok); }
//   });                                         // every object made inside must be gone
//
// Step n makes the n-th allocation after Arm() fail. The loop ends with the first step in
// which no injected failure fired (the operation ran to its end), so every allocation of
// the operation has been failed once. After every step the count of outstanding
// gfxAllocMem blocks must be back where it was before the step.
#pragma once

#include <cstdint>

#include <gtest/gtest.h>

#include "tSTD/Alloc.h"

namespace gfxtest
{
#if GFX_ALLOC_TEST_HOOKS
class AllocFailurePoint
{
public:
    explicit AllocFailurePoint(uint64_t step) : m_step(step) {}
    // Starts counting allocations; the step's allocation is the step-th one from here.
    void Arm()
    {
        m_armed = true;
        m_everArmed = true;
        tSTD::AllocTest::FailNth(m_step);
    }
    // Stops failing; returns whether this step's failure fired. May be called repeatedly.
    bool Disarm()
    {
        if (m_armed)
        {
            m_fired = tSTD::AllocTest::Disarm();
            m_armed = false;
        }
        return m_fired;
    }
    bool EverArmed() const { return m_everArmed; }
    bool Fired() const { return m_fired; }
    uint64_t Step() const { return m_step; }

private:
    uint64_t m_step;
    bool m_armed = false;
    bool m_everArmed = false;
    bool m_fired = false;
};

// Returns the number of allocations that were failed (0 when the operation allocates
// nothing after Arm()).
template <class Op> uint64_t ForEachAllocationFailure(Op&& op, uint64_t maxSteps = 1000000)
{
    for (uint64_t step = 1; step <= maxSteps; ++step)
    {
        const int64_t before = tSTD::AllocTest::Outstanding();
        bool fired = false;
        {
            AllocFailurePoint point(step);
            op(point);
            if (!point.EverArmed())
            {
                ADD_FAILURE() << "operation never called Arm()";
                return 0;
            }
            fired = point.Disarm();
        }
        EXPECT_EQ(tSTD::AllocTest::Outstanding(), before)
            << "blocks leaked when allocation " << step << " failed"
            << (fired ? "" : " (no failure fired)");
        if (::testing::Test::HasFatalFailure() || !fired)
        {
            return step - 1;
        }
    }
    ADD_FAILURE() << "operation still allocating after " << maxSteps << " steps";
    return maxSteps;
}
#else
// A build without the allocation hooks (the benchmarks' Release build) links the fixtures that
// hold these walks but runs none of them: the suites that do are built only with the hooks.
// The walk still compiles there, and says so loudly if it is ever called.
class AllocFailurePoint
{
public:
    explicit AllocFailurePoint(uint64_t step) : m_step(step) {}
    void Arm() {}
    bool Disarm() { return false; }
    bool EverArmed() const { return false; }
    bool Fired() const { return false; }
    uint64_t Step() const { return m_step; }

private:
    uint64_t m_step;
};

template <class Op> uint64_t ForEachAllocationFailure(Op&&, uint64_t = 0)
{
    ADD_FAILURE() << "the allocation-failure walk needs a build with GFX_ALLOC_TEST_HOOKS=ON";
    return 0;
}
#endif
} // namespace gfxtest
