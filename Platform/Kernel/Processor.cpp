// Processor.cpp: the processor-capability word of the stand-in platform: 64-byte cache lines
// unless a test chose another word.
#include "Platform/Kernel/Processor.h"

#include <atomic>

#include "Platform/Kernel/KernelState.h"

namespace
{
constexpr uint32_t kDefaultCapabilities = kGfxProcessorCacheLine64;

std::atomic<uint32_t>& Capabilities()
{
    static std::atomic<uint32_t> word(kDefaultCapabilities);
    return word;
}
} // namespace

extern "C" uint32_t gfxProcessorCapabilities(void)
{
    return Capabilities().load();
}

namespace PlatformKernel
{
void SetProcessorCapabilities(uint32_t word)
{
    Capabilities().store(word);
}

void ResetProcessor()
{
    Capabilities().store(kDefaultCapabilities);
}
} // namespace PlatformKernel
