// GpuPipeControl.cpp: the stand-in GPU's pipe control: the flushes have nothing to do (the GPU
// keeps no caches); the post-sync operation (dword 0 bits 15:14) stores a quadword at the GPU
// address of dword 1 (bits 31:3) in the connection's GPU-visible memory once the command is
// reached: 1 the immediate data of dwords 2 and 3, 2 the depth count (the samples that have
// passed the depth and stencil tests so far, a register of the GPU that lives across buffers),
// 3 the timestamp (the GPU's clock is its timeline: the buffer's timestamp).
#include <cstring>
#include <map>

#include "Platform/GPU/GpuMachine.h"
#include "Platform/GPU/StandInGPU.h"

namespace PlatformGPU
{
namespace
{
// The depth-count register of each service's GPU. The kernel runs the executor under its lock,
// one buffer at a time; the controls below are for tests between buffers.
std::map<uint32_t, uint64_t>& DepthCounts()
{
    static std::map<uint32_t, uint64_t> counts;
    return counts;
}

constexpr uint32_t kOperationImmediate = 1;
constexpr uint32_t kOperationDepthCount = 2;
constexpr uint32_t kOperationTimestamp = 3;
} // namespace

uint64_t DepthCount(uint32_t service)
{
    auto found = DepthCounts().find(service);
    return found == DepthCounts().end() ? 0 : found->second;
}

void SetDepthCount(uint32_t service, uint64_t count)
{
    DepthCounts()[service] = count;
}

void ResetDepthCounts()
{
    DepthCounts().clear();
}

void Machine::CountSamples(uint64_t samples)
{
    DepthCounts()[m_Buffer.service] += samples;
}

bool Machine::PipeControl(const Command& c)
{
    const uint32_t operation = c.dw[0] >> 14 & 3;
    if (operation == 0)
    {
        return true;
    }
    const uint32_t address = c.dw[1] & ~7u;
    uint64_t value = 0;
    switch (operation)
    {
    case kOperationImmediate:
        value = c.dw[2] | static_cast<uint64_t>(c.dw[3]) << 32;
        break;
    case kOperationDepthCount:
        value = DepthCount(m_Buffer.service);
        break;
    case kOperationTimestamp:
        value = m_Buffer.timestamp;
        break;
    default:
        break;
    }
    uint8_t* target = m_Memory.Visible(address, 8);
    if (target == nullptr)
    {
        return Fail(c, "the address resolves to no object: post-sync write to GPU address 0x%08x",
                    address);
    }
    std::memcpy(target, &value, 8);
    return true;
}
} // namespace PlatformGPU
