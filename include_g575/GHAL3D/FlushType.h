// FlushType.h: GHAL3D::FLUSH_TYPE, the flag set that asks a command processor to flush,
// invalidate or stall parts of the pipeline in the command it writes, and its four templates.
//
// Bits 0 to 32 are flags; which flag becomes which bit of which hardware command is the
// per-family command processor's business. Flag sets start from a template, to which single
// flags are added or from which they are removed. A flag number above 32 is not a flag:
// setting it changes nothing and testing it answers false.
#pragma once

#include <cstdint>

namespace GHAL3D
{
struct FLUSH_TYPE
{
    static constexpr unsigned int kFlagCount = 33;
    static constexpr uint64_t kFlagMask = (uint64_t(1) << kFlagCount) - 1;

    uint64_t Flags; // bit n is flag n

    constexpr bool Test(unsigned int flag) const
    {
        return flag < kFlagCount && ((Flags >> flag) & 1) != 0;
    }
    constexpr FLUSH_TYPE& Set(unsigned int flag, bool on = true)
    {
        if (flag < kFlagCount)
        {
            const uint64_t bit = uint64_t(1) << flag;
            Flags = on ? (Flags | bit) : (Flags & ~bit);
        }
        return *this;
    }
    constexpr FLUSH_TYPE With(unsigned int flag, bool on = true) const
    {
        FLUSH_TYPE copy = *this;
        copy.Set(flag, on);
        return copy;
    }
    constexpr bool operator==(const FLUSH_TYPE& other) const
    {
        return (Flags & kFlagMask) == (other.Flags & kFlagMask);
    }
    constexpr bool operator!=(const FLUSH_TYPE& other) const { return !(*this == other); }
};
static_assert(sizeof(FLUSH_TYPE) == 8, "33 flags in one 64-bit word");

// No flag.
constexpr FLUSH_TYPE g_cInitFlushType = {0};
// Flags 0 to 5 and 17.
constexpr FLUSH_TYPE g_cInitCacheFlush = {0x3F | (uint64_t(1) << 17)};
// Flags 2 to 5 and 17.
constexpr FLUSH_TYPE g_cInitPipelineFlush = {0x3C | (uint64_t(1) << 17)};
// Flag 22.
constexpr FLUSH_TYPE g_cInitWriteDepthFlush = {uint64_t(1) << 22};
} // namespace GHAL3D
