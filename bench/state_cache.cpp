// State-cache benchmark: a hit lookup in a keyed state cache beside std::unordered_map, in one
// run, with the same 36-byte key (the vertex-shader unit-state key's size), the same hash code
// and the same bucket count.
//
//   CStateCache: ComputeHashCode, FindData (the hit revalidates the entry), GetData
//   CStateCache key index alone: the hash code and the key-to-handle lookup
//   std::unordered_map: find, the entry pointer
//   std::unordered_map with revalidation: find, then the same IsLost test of the entry that
//   the cache's hit makes (equal work)
//
// The keys vary in their handle words and a few state words, as unit-state keys do; the
// word fold then gives many keys the same hash code (1,000 keys in about 420 buckets), the
// same for both containers.
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <vector>

#include <benchmark/benchmark.h>

#include "GHAL3D/gen4/state/cache/Gen4StateCacheRows.h"

namespace
{
// Row 2 of the cache table: the vertex-shader unit states, 36-byte keys, capacity 1024.
typedef GHAL3D::SGen4StateCacheRow<2> Row;
typedef Row::Key Key;
typedef Row::Data Entry;
typedef Row::Cache Cache;

constexpr unsigned int kEntries = 1000;

// The words a unit-state key holds: kernel, scratch and sampler-array handles, a descriptor
// word, URB entry count and size, constant read offset and length, thread count.
Key MakeKey(unsigned int i)
{
    const uint32_t words[9] = {1 + i % 50, i % 3, 1 + i / 50, 0x00010000u + (i % 7), 16,
                               2,          0,     2,          16 + (i % 5)};
    static_assert(sizeof(Key) == sizeof(words), "the key is nine words");
    Key key;
    std::memcpy(&key, words, sizeof(words));
    return key;
}

const std::vector<Key>& Keys()
{
    static const std::vector<Key> keys = []
    {
        std::vector<Key> k;
        for (unsigned int i = 0; i < kEntries; ++i)
        {
            k.push_back(MakeKey(i));
        }
        return k;
    }();
    return keys;
}

// The standard map gets the cache's own hash code.
struct Fold
{
    size_t operator()(const Key& key) const { return Cache::ComputeHashCode(key); }
};

struct Filled
{
    Filled()
    {
        Cache::Create(Row::kCapacity, Row::kEvictWhenFull, nullptr, cache);
        for (const Key& key : Keys())
        {
            unsigned int handle = 0;
            cache->AddData(key, Cache::ComputeHashCode(key), handle);
            map.emplace(key, cache->GetData(handle));
        }
        map.rehash(cache->GetKeyIndex().GetBucketCount());
    }
    ~Filled() { Cache::Delete(cache); }
    Cache* cache = nullptr;
    std::unordered_map<Key, Entry*, Fold> map;
};

void BM_StateCacheHit_CStateCache(benchmark::State& state)
{
    Filled filled;
    Cache& cache = *filled.cache;
    const std::vector<Key>& keys = Keys();
    if (cache.GetEntryCount() != kEntries)
    {
        state.SkipWithError("the cache did not take every key");
        return;
    }
    for (auto _ : state)
    {
        uintptr_t sum = 0;
        for (const Key& key : keys)
        {
            unsigned int handle = 0;
            cache.FindData(key, Cache::ComputeHashCode(key), handle);
            sum += reinterpret_cast<uintptr_t>(cache.GetData(handle));
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}

void BM_StateCacheHit_KeyIndex(benchmark::State& state)
{
    Filled filled;
    const Cache::CKeyIndex& index = filled.cache->GetKeyIndex();
    const std::vector<Key>& keys = Keys();
    for (auto _ : state)
    {
        uint64_t sum = 0;
        for (const Key& key : keys)
        {
            Cache::SIndexElement found = {0, nullptr};
            index.Get(Cache::ComputeHashCode(key), key, found);
            sum += found.Handle;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}

// With Revalidate, each hit also makes the entry's IsLost test that a hit of the cache makes.
template <bool Revalidate> void BM_StateCacheHit_unordered_map(benchmark::State& state)
{
    Filled filled;
    const std::unordered_map<Key, Entry*, Fold>& map = filled.map;
    const std::vector<Key>& keys = Keys();
    for (auto _ : state)
    {
        uintptr_t sum = 0;
        for (const Key& key : keys)
        {
            auto it = map.find(key);
            Entry* entry = it == map.end() ? nullptr : it->second;
            if (Revalidate && entry != nullptr && entry->IsLost())
            {
                entry->Reallocate();
            }
            sum += reinterpret_cast<uintptr_t>(entry);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}
} // namespace

BENCHMARK(BM_StateCacheHit_CStateCache);
BENCHMARK(BM_StateCacheHit_KeyIndex);
BENCHMARK_TEMPLATE(BM_StateCacheHit_unordered_map, false)->Name("BM_StateCacheHit_unordered_map");
BENCHMARK_TEMPLATE(BM_StateCacheHit_unordered_map, true)
    ->Name("BM_StateCacheHit_unordered_map_Revalidated");
