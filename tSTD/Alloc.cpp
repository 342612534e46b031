// Alloc.cpp: gfxAllocMem/gfxFreeMem, the system-heap hooks and, in test builds, their shared
// failure-injection counters.
#include "tSTD/Alloc.h"

#include <cstdlib>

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
    return p;
#else
    return std::calloc(1, bytes);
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
