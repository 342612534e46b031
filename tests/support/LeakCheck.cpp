// LeakCheck.cpp: LeakSanitizer's recoverable check in sanitizer builds.
#include "support/LeakCheck.h"

#if defined(__SANITIZE_ADDRESS__)
#define GFX_HAVE_LSAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define GFX_HAVE_LSAN 1
#endif
#endif

#if GFX_HAVE_LSAN
#include <sanitizer/lsan_interface.h>
#endif

namespace gfxtest
{
bool NoLeakedMemory()
{
#if GFX_HAVE_LSAN
    return __lsan_do_recoverable_leak_check() == 0;
#else
    return true;
#endif
}
} // namespace gfxtest
