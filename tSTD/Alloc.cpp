// Alloc.cpp: gfxAllocMem/gfxFreeMem, the system-heap hooks and, in test builds, their shared
// failure-injection counters.
#include "tSTD/Alloc.h"

#include <cstdlib>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#if GFX_ALLOC_TEST_HOOKS
#include <atomic>

namespace
{
std::atomic<uint64_t> gCalls{0};
std::atomic<int64_t> gOutstanding{0};
std::atomic<uint64_t> gFailAt{0}; // absolute call number that fails; 0 = none
std::atomic<bool> gFired{false};
} // namespace

namespace tSTD
{
namespace AllocTest
{
void FailNth(uint64_t n)
{
    gFired = false;
    gFailAt = n == 0 ? 0 : gCalls.load() + n;
}

bool Disarm()
{
    gFailAt = 0;
    return gFired.load();
}

bool FailureInjected()
{
    return gFired.load();
}
uint64_t Calls()
{
    return gCalls.load();
}
int64_t Outstanding()
{
    return gOutstanding.load();
}
} // namespace AllocTest
} // namespace tSTD
#endif

#if GFX_ALLOC_TEST_HOOKS
namespace
{
// Counts one allocating call; true when it is the one armed to fail.
bool CallFails()
{
    const uint64_t call = ++gCalls;
    const uint64_t failAt = gFailAt.load();
    if (failAt != 0 && call == failAt)
    {
        gFired = true;
        return true;
    }
    return false;
}
} // namespace
#endif

extern "C" void* gfxAllocMem(uint64_t size, const char* /*file*/, uint32_t /*line*/)
{
#if GFX_ALLOC_TEST_HOOKS
    if (CallFails())
    {
        return nullptr;
    }
    void* p = std::malloc(size);
    if (p != nullptr)
    {
        ++gOutstanding;
    }
    return p;
#else
    return std::malloc(size);
#endif
}

namespace
{
// A zeroed block of many megabytes (an interference matrix of tens of thousands of live
// ranges) is written at places spread over all of it: on Linux its whole 2 MB pages are asked
// to be backed by large pages, so that its first writes take a few page faults rather than
// one per 4 KB page, and its reads stay within the translation cache. Only a hint: the
// contents and the block's handling are the same either way.
void AdviseLargePages(void* p, size_t bytes)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr size_t kLargePage = size_t(2) << 20;
    if (p == nullptr || bytes < 4 * kLargePage)
    {
        return;
    }
    const uintptr_t first = (reinterpret_cast<uintptr_t>(p) + kLargePage - 1) & ~(kLargePage - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(p) + bytes) & ~(kLargePage - 1);
    if (end > first)
    {
        madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
    }
#else
    (void)p;
    (void)bytes;
#endif
}
} // namespace

void* gfxAllocZeroedMem(uint64_t size, const char* /*file*/, uint32_t /*line*/)
{
    const size_t bytes = size == 0 ? 1 : static_cast<size_t>(size);
#if GFX_ALLOC_TEST_HOOKS
    if (CallFails())
    {
        return nullptr;
    }
    void* p = std::calloc(1, bytes);
    if (p != nullptr)
    {
        ++gOutstanding;
    }
    AdviseLargePages(p, bytes);
    return p;
#else
    void* p = std::calloc(1, bytes);
    AdviseLargePages(p, bytes);
    return p;
#endif
}

extern "C" void gfxFreeMem(void* pointer, const char* /*file*/, uint32_t /*line*/)
{
#if GFX_ALLOC_TEST_HOOKS
    if (pointer != nullptr)
    {
        --gOutstanding;
    }
#endif
    std::free(pointer);
}

void* gfxSystemAlloc(uint64_t size)
{
    return gfxSystemRealloc(nullptr, size);
}

void* gfxSystemRealloc(void* pointer, uint64_t size)
{
    const size_t bytes = size == 0 ? 1 : static_cast<size_t>(size);
#if GFX_ALLOC_TEST_HOOKS
    if (CallFails())
    {
        return nullptr;
    }
    void* p = std::realloc(pointer, bytes);
    if (p != nullptr && pointer == nullptr)
    {
        ++gOutstanding;
    }
    return p;
#else
    return std::realloc(pointer, bytes);
#endif
}

void gfxSystemFree(void* pointer)
{
#if GFX_ALLOC_TEST_HOOKS
    if (pointer != nullptr)
    {
        --gOutstanding;
    }
#endif
    std::free(pointer);
}
