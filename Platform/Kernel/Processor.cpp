// Processor.cpp: the processor-capability word of the stand-in platform (64-byte cache lines
// unless a test chose another word), and its cache flush and memory fence, which the stand-in
// counts: the memory they cover is the process's own, coherent with the stand-in GPU.
#include "Platform/Kernel/Processor.h"

#include <atomic>
#include <mutex>
#include <vector>

#include "Platform/Kernel/KernelControl.h"
#include "Platform/Kernel/KernelState.h"

namespace
{
constexpr uint32_t kDefaultCapabilities = kGfxProcessorCacheLine64;

std::atomic<uint32_t>& Capabilities()
{
    static std::atomic<uint32_t> word(kDefaultCapabilities);
    return word;
}
struct FlushRecord
{
    std::mutex lock;
    std::vector<uint64_t> lines;
    size_t fences = 0;
};

FlushRecord& Flushes()
{
    static FlushRecord record;
    return record;
}
} // namespace

extern "C" uint32_t gfxProcessorCapabilities(void)
{
    return Capabilities().load();
}

extern "C" void gfxFlushCacheLine(const void* address)
{
    FlushRecord& record = Flushes();
    std::lock_guard<std::mutex> guard(record.lock);
    record.lines.push_back(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(address)));
}

extern "C" void gfxMemoryFence(void)
{
    std::atomic_thread_fence(std::memory_order_seq_cst);
    FlushRecord& record = Flushes();
    std::lock_guard<std::mutex> guard(record.lock);
    ++record.fences;
}

namespace PlatformKernel
{
void SetProcessorCapabilities(uint32_t word)
{
    Capabilities().store(word);
}

std::vector<uint64_t> FlushedCacheLines()
{
    FlushRecord& record = Flushes();
    std::lock_guard<std::mutex> guard(record.lock);
    return record.lines;
}

size_t MemoryFences()
{
    FlushRecord& record = Flushes();
    std::lock_guard<std::mutex> guard(record.lock);
    return record.fences;
}

void ClearCacheFlushes()
{
    FlushRecord& record = Flushes();
    std::lock_guard<std::mutex> guard(record.lock);
    record.lines.clear();
    record.fences = 0;
}

void ResetProcessor()
{
    Capabilities().store(kDefaultCapabilities);
    ClearCacheFlushes();
}
} // namespace PlatformKernel
