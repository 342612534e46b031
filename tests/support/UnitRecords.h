// UnitRecords.h: reading back what the GPU reads through the pipelined-pointers command of a
// context made with the layer's own classes.
//
// gfxtest::CacheOf gives the Gen4 state cache of the context's state processor. UnitAddress
// gives the heap address of a unit record of a cache (checking that the placed copy is the
// entry's record); OneEntry the one entry of a cache. PlacedWords looks among the entries of a
// cache for the one placed at a heap address (a pointer word of a command or a record, the low
// bits masked off by the caller) and gives the dwords placed there: what the GPU reads at that
// address. PipelinedPointer reads dword n of the pipelined-pointers command of a listing, and
// Field bits high to low of a record dword.
#pragma once

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/CContext.h"
#include "GHAL3D/api/CIndirectState.h"
#include "GHAL3D/api/CPrivateStateProcessor.h"
#include "GHAL3D/gen4/state/cache/CGen4StateProcessorCache.h"
#include "support/NamedCommands.h"

namespace gfxtest
{
inline const GHAL3D::CGen4StateProcessorCache* CacheOf(const GHAL3D::CContext* hal)
{
    const auto* cache = dynamic_cast<const GHAL3D::CGen4StateProcessorCache*>(
        hal->StateProcessor()->StateProcessorCache());
    EXPECT_NE(cache, nullptr);
    return cache;
}

// The heap address of the unit record of the handle (0 for handle 0). Every record is placed in
// the general-state heap and holds the entry's record.
template <class Cache> uint32_t UnitAddress(const Cache* units, unsigned int handle)
{
    const auto* unit = handle != 0 ? units->GetData(handle) : nullptr;
    EXPECT_TRUE(handle == 0 || unit != nullptr) << handle;
    if (unit == nullptr)
    {
        return 0;
    }
    EXPECT_EQ(unit->GetIndirectStateType(), GHAL3D::INDIRECT_STATE_TYPE_GENERAL);
    const GHAL3D::CIndirectState* region = unit->GetIndirectState();
    EXPECT_NE(region, nullptr);
    if (region == nullptr)
    {
        return 0;
    }
    EXPECT_FALSE(region->IsLost());
    EXPECT_GE(region->GetSize(), unit->GetDataSize());
    EXPECT_EQ(std::memcmp(region->GetLinearAddress(), unit->GetData(), unit->GetDataSize()), 0)
        << "the placed copy is the entry's record";
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(unit->GetIndirectStatePointer()));
}

// The one entry of a cache (a failure and null when it holds another number).
template <class Cache> auto* OneEntry(const Cache* cache)
{
    EXPECT_EQ(cache->GetEntryCount(), 1u);
    decltype(cache->GetData(0)) entry = nullptr;
    for (unsigned int handle = 1; handle < 64 && entry == nullptr; ++handle)
    {
        entry = cache->GetData(handle);
    }
    EXPECT_NE(entry, nullptr);
    return entry;
}

// The dwords placed at the heap address by an entry of the cache: `words` of them, or none
// (with a failure) when no entry of the cache is placed there.
template <class Cache>
std::vector<uint32_t> PlacedWords(const Cache* cache, uint32_t address, size_t words)
{
    constexpr unsigned int kHandles = 1024;
    for (unsigned int handle = 1; address != 0 && handle < kHandles; ++handle)
    {
        const auto* entry = cache->GetData(handle);
        const GHAL3D::CIndirectState* region =
            entry != nullptr ? entry->GetIndirectState() : nullptr;
        if (region == nullptr || region->IsLost() ||
            static_cast<uint32_t>(reinterpret_cast<uintptr_t>(entry->GetIndirectStatePointer())) !=
                address)
        {
            continue;
        }
        EXPECT_GE(region->GetSize(), words * sizeof(uint32_t)) << std::hex << address;
        std::vector<uint32_t> placed(words);
        std::memcpy(placed.data(), region->GetLinearAddress(),
                    std::min<size_t>(region->GetSize(), words * sizeof(uint32_t)));
        return placed;
    }
    ADD_FAILURE() << "nothing placed at 0x" << std::hex << address;
    return {};
}

// Dword n of the last pipelined-pointers command of the listing (0 when there is none).
inline uint32_t PipelinedPointer(const std::vector<std::string>& listing, unsigned int n)
{
    const std::string words = NamedCommands(listing).pipelinedPointers;
    const size_t at = 1 + size_t{n} * 9;
    EXPECT_GE(words.size(), at + 8) << words;
    return words.size() >= at + 8
               ? static_cast<uint32_t>(std::stoul(words.substr(at, 8), nullptr, 16))
               : 0;
}

// Bits high to low of a record dword.
inline uint32_t Field(uint32_t word, unsigned int high, unsigned int low)
{
    return (word >> low) & ((high - low == 31) ? 0xFFFFFFFFu : ((1u << (high - low + 1)) - 1));
}
} // namespace gfxtest
