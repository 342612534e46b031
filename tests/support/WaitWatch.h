// WaitWatch.h: gfxtest::WaitWatch, a stand-in for the GPU's side of a wait the test makes on the
// driver's thread: after a short delay it runs what the GPU does (completes a tag, releases held
// work), then watches the wait. A wait that has not returned ten seconds after the start ends the
// process, so a wait that never ends fails the suite instead of hanging it.
//
//     gfxtest::WaitWatch gpu([&] { CompleteTheWork(); });
//     EXPECT_EQ(WaitForTheWork(), 1u);
//     gpu.Returned();
//     EXPECT_TRUE(gpu.Ran()) << "returned before the GPU did its part";
#pragma once

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

namespace gfxtest
{
class WaitWatch
{
public:
    explicit WaitWatch(std::function<void()> gpu) : m_Thread([this, gpu] { Run(gpu); }) {}
    ~WaitWatch() { Returned(); }
    WaitWatch(const WaitWatch&) = delete;
    WaitWatch& operator=(const WaitWatch&) = delete;

    // The watched wait has returned: the watch ends (after the GPU's part, when it has not run
    // yet).
    void Returned()
    {
        m_Returned = true;
        if (m_Thread.joinable())
        {
            m_Thread.join();
        }
    }
    // Whether the GPU's part had begun before the wait returned.
    bool Ran() const { return m_Ran; }

private:
    void Run(const std::function<void()>& gpu)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (!m_Returned)
        {
            m_Ran = true;
        }
        gpu();
        for (int i = 0; i < 1000 && !m_Returned; ++i)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!m_Returned)
        {
            std::abort();
        }
    }

    std::atomic<bool> m_Returned{false};
    std::atomic<bool> m_Ran{false};
    std::thread m_Thread;
};
} // namespace gfxtest
