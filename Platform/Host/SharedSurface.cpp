// SharedSurface.cpp: the recording shared-surface binding.
#include "Platform/Host/SharedSurface.h"

#include <mutex>

namespace
{
// Each bind call appends to one process-wide list, which the query copies out and the reset
// empties, all under the same lock.
struct BindState
{
    std::mutex lock;
    std::vector<PlatformHost::SharedSurfaceBind> binds;
};

BindState& Binds()
{
    // Built on first use, so a bind made during static initialisation finds it ready.
    static BindState state;
    return state;
}
} // namespace

extern "C" int32_t gfxHostBindSharedSurface(uint64_t surface, uint32_t plane, uint32_t accelerator)
{
    BindState& state = Binds();
    std::lock_guard<std::mutex> guard(state.lock);
    state.binds.push_back(PlatformHost::SharedSurfaceBind{surface, plane, accelerator});
    return 0;
}

namespace PlatformHost
{
std::vector<SharedSurfaceBind> SharedSurfaceBinds()
{
    BindState& state = Binds();
    std::lock_guard<std::mutex> guard(state.lock);
    // The copy is made before the guard unlocks, so callers can iterate it while new binds arrive.
    return state.binds;
}

void ResetSharedSurfaceBinds()
{
    BindState& state = Binds();
    std::lock_guard<std::mutex> guard(state.lock);
    state.binds.clear();
}
} // namespace PlatformHost
