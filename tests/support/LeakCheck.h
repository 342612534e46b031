// LeakCheck.h: asks the leak checker, when the build has one, whether any block allocated so
// far is no longer reachable. Covers memory that does not pass through gfxAllocMem (the front
// end's own records use the C library's allocator).
#pragma once

namespace gfxtest
{
// True when no leak is found now, or when the build has no leak checker. A leak found is
// also reported on stderr by the checker.
bool NoLeakedMemory();
} // namespace gfxtest
