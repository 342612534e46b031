// QueryGpu.h: gfxtest::SimulatedQueryGpu, the GPU's part of occlusion queries, executed over the
// command buffers the stand-in kernel took back.
//
// Execute() lists every buffer taken back since its last call (with the command listing) and
// carries out each pipe control's post-sync write in order: a depth-count write stores the
// counter the test chose at the address the command names, an immediate write stores its
// 64-bit value there. The chosen counters are used in order: each depth-count write stores
// the first one left, and the sequence write that follows it (at that address + 8) uses it
// up; with none left, 0 is stored. Addresses are GPU addresses of the GPU-visible ranges of
// the stand-in kernel (context method 17); a write outside every range is counted, not made.
// Only for test programs that link the command listing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <initializer_list>
#include <string>
#include <vector>

#include "Platform/Kernel/KernelControl.h"
#include "tools/listing/CommandListing.h"

namespace gfxtest
{
class SimulatedQueryGpu
{
public:
    SimulatedQueryGpu();
    // The counters of the next depth-count writes, after those still left.
    void Count(std::initializer_list<uint64_t> counters);
    // Executes the buffers taken back since the last call; returns the writes it made.
    size_t Execute();
    size_t depthWrites = 0;
    size_t sequenceWrites = 0;
    size_t missedWrites = 0; // addresses no visible range holds

private:
    size_t m_next = 0; // buffers already executed
    std::deque<uint64_t> m_counters;
};

namespace querygpu
{
constexpr uint32_t kOperationImmediate = 1;
constexpr uint32_t kOperationDepthCount = 2;

// The process address of `bytes` bytes at a 32-bit GPU address (the low 32 bits of a range's);
// null when no visible range holds them.
inline uint8_t* CpuAddress(uint64_t gpu, uint64_t bytes)
{
    for (const PlatformKernel::GpuVisibleInfo& range : PlatformKernel::GpuVisibleRanges())
    {
        const uint64_t base = range.gpuAddress & 0xFFFFFFFFu;
        if (gpu >= base && gpu + bytes <= base + range.size)
        {
            return reinterpret_cast<uint8_t*>(
                static_cast<uintptr_t>(range.cpuAddress + (gpu - base)));
        }
    }
    return nullptr;
}
} // namespace querygpu

inline SimulatedQueryGpu::SimulatedQueryGpu() : m_next(PlatformKernel::SubmittedBufferCount()) {}

inline void SimulatedQueryGpu::Count(std::initializer_list<uint64_t> counters)
{
    m_counters.insert(m_counters.end(), counters.begin(), counters.end());
}

inline size_t SimulatedQueryGpu::Execute()
{
    const std::vector<PlatformKernel::SubmittedBuffer> buffers = PlatformKernel::SubmittedBuffers();
    m_next = m_next > buffers.size() ? 0 : m_next;
    size_t writes = 0;
    uint64_t depthAddress = ~uint64_t{0};
    for (; m_next < buffers.size(); ++m_next)
    {
        for (const std::string& line : gfxlisting::ListBuffer(buffers[m_next], m_next))
        {
            const size_t at = line.find("pipe control:");
            uint32_t w[4] = {};
            if (at == std::string::npos ||
                std::sscanf(line.c_str() + at + 13, "%x %x %x %x", &w[0], &w[1], &w[2], &w[3]) != 4)
            {
                continue;
            }
            const uint32_t operation = (w[0] >> 14) & 3u;
            const uint64_t address = w[1] & ~7u;
            uint64_t value = 0;
            if (operation == querygpu::kOperationDepthCount)
            {
                value = m_counters.empty() ? 0 : m_counters.front();
                depthAddress = address;
                ++depthWrites;
            }
            else if (operation == querygpu::kOperationImmediate)
            {
                value = w[2] | uint64_t{w[3]} << 32;
                if (address == depthAddress + 8 && !m_counters.empty())
                {
                    m_counters.pop_front();
                }
                ++sequenceWrites;
            }
            else
            {
                continue;
            }
            uint8_t* cpu = querygpu::CpuAddress(address, sizeof(value));
            if (cpu == nullptr)
            {
                ++missedWrites;
                continue;
            }
            std::memcpy(cpu, &value, sizeof(value));
            ++writes;
        }
    }
    return writes;
}
} // namespace gfxtest
