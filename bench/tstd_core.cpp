// Container-core benchmarks: tSTD containers beside their standard-library counterparts,
// in one run, at equal work and (for the hash tables) equal bucket counts and hash codes.
//
//   CHashTable insert / find, 4-byte and 72-byte keys   vs std::unordered_map
//   CArray append / indexed read                        vs std::vector
//   CLinkedList add / remove                            vs std::list
#include <cstdint>
#include <cstring>
#include <list>
#include <unordered_map>
#include <vector>

#include <benchmark/benchmark.h>

#include "GHAL3D/allocator"
#include "tSTD/CArray.h"
#include "tSTD/CHashTable.h"
#include "tSTD/CLinkedList.h"

namespace
{
// The size of the sampler-state key; compared over all its bytes.
struct Key72
{
    // Eighteen 4-byte words make 72 bytes with no padding, so the memcmp below compares key data
    // only.
    uint32_t words[18];
    bool operator==(const Key72& other) const
    {
        return std::memcmp(words, other.words, sizeof(words)) == 0;
    }
};

// The standard map gets the table's own hash code, so both spread keys alike.
struct Fold72
{
    // Each step doubles the running code and XORs in the next word, so word order matters and bits
    // pushed past bit 31 are lost. Words 1, 2, 3 give 1, then 2 ^ 2 = 0, then 0 ^ 3 = 3. The first
    // of the 18 words ends up shifted left by 17.
    size_t operator()(const Key72& key) const
    {
        uint32_t h = 0;
        for (uint32_t w : key.words)
        {
            h = (h << 1) ^ w;
        }
        return h;
    }
};

// With 4096 entries the load is about 0.67 per bucket. That is under the standard map's default
// limit of 1.0, so it does not rehash while being filled.
constexpr unsigned int kBuckets = 6151; // the largest bucket count
constexpr unsigned int kEntries = 4096;

uint32_t Key4(unsigned int i)
{
    // The product wraps modulo 2^32. Because the multiplier is odd, different i always give
    // different keys: 0, 1, 2 become 0, 2654435761, 1013904226. Every insert therefore adds a new
    // entry.
    return i * 2654435761u;
}

Key72 MakeKey72(unsigned int i)
{
    Key72 key;
    for (uint32_t w = 0; w < 18; ++w)
    {
        // The multiplication binds tighter than the XOR. For i = 0, word 0 is 0x9E3779B9 and word
        // 1 is 0x9E3779BA ^ 0x00100000 = 0x9E2779BA. Word 0 is (i + 1) times an odd constant, so
        // it alone already makes all keys distinct.
        key.words[w] = (i + 1) * (w + 0x9E3779B9u) ^ (w << 20);
    }
    return key;
}

const std::vector<Key72>& Keys72()
{
    // Built on the first call and shared by all the 72-byte benchmarks, which fetch it before
    // their timed loops. The returned reference stays valid until the program exits.
    static const std::vector<Key72> keys = []
    {
        std::vector<Key72> k;
        for (unsigned int i = 0; i < kEntries; ++i)
        {
            k.push_back(MakeKey72(i));
        }
        return k;
    }();
    return keys;
}

// Must run on the map before it is filled. rehash guarantees at least kBuckets buckets, the
// counterpart of the count passed to the CHashTable constructor.
template <class Map> void Reserve(Map& map)
{
    map.rehash(kBuckets);
}

// ---- hash table, 4-byte keys ----
void BM_HashInsert4_tSTD(benchmark::State& state)
{
    for (auto _ : state)
    {
        // The table is made and destroyed in every iteration, so the time covers bucket setup,
        // 4096 inserts and teardown. The standard version keeps its map and Reserve inside the
        // loop for the same reason.
        tSTD::CHashTable<uint32_t, uint32_t, GHAL3D::CAllocator> table(kBuckets);
        for (unsigned int i = 0; i < kEntries; ++i)
        {
            table.Add(Key4(i), i);
        }
        benchmark::DoNotOptimize(table.GetCount());
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}

void BM_HashInsert4_std(benchmark::State& state)
{
    for (auto _ : state)
    {
        std::unordered_map<uint32_t, uint32_t> map;
        Reserve(map);
        for (unsigned int i = 0; i < kEntries; ++i)
        {
            map.emplace(Key4(i), i);
        }
        benchmark::DoNotOptimize(map.size());
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}

void BM_HashFind4_tSTD(benchmark::State& state)
{
    // Filled once before timing; the loop then looks up only keys that are present, so this
    // measures hits, not misses.
    tSTD::CHashTable<uint32_t, uint32_t, GHAL3D::CAllocator> table(kBuckets);
    for (unsigned int i = 0; i < kEntries; ++i)
    {
        table.Add(Key4(i), i);
    }
    for (auto _ : state)
    {
        // Adding up the values makes every lookup's result count, so none can be optimised away.
        // With each key found, the sum is 0 + 1 + ... + 4095 = 8386560.
        uint64_t sum = 0;
        for (unsigned int i = 0; i < kEntries; ++i)
        {
            uint32_t out = 0;
            table.Get(Key4(i), out);
            sum += out;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}

void BM_HashFind4_std(benchmark::State& state)
{
    std::unordered_map<uint32_t, uint32_t> map;
    Reserve(map);
    for (unsigned int i = 0; i < kEntries; ++i)
    {
        map.emplace(Key4(i), i);
    }
    for (auto _ : state)
    {
        uint64_t sum = 0;
        for (unsigned int i = 0; i < kEntries; ++i)
        {
            auto it = map.find(Key4(i));
            // A missing key adds 0 instead of dereferencing end().
            sum += it == map.end() ? 0 : it->second;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}

// ---- hash table, 72-byte keys ----
void BM_HashInsert72_tSTD(benchmark::State& state)
{
    const std::vector<Key72>& keys = Keys72();
    for (auto _ : state)
    {
        tSTD::CHashTable<Key72, uint32_t, GHAL3D::CAllocator> table(kBuckets);
        for (unsigned int i = 0; i < kEntries; ++i)
        {
            // Keys come ready made from the shared vector, unlike the 4-byte case, where Key4 is
            // computed inside the loop on both sides.
            table.Add(keys[i], i);
        }
        benchmark::DoNotOptimize(table.GetCount());
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}

void BM_HashInsert72_std(benchmark::State& state)
{
    const std::vector<Key72>& keys = Keys72();
    for (auto _ : state)
    {
        // Only the hash is replaced; equality goes through Key72::operator==, the full 72-byte
        // compare.
        std::unordered_map<Key72, uint32_t, Fold72> map;
        Reserve(map);
        for (unsigned int i = 0; i < kEntries; ++i)
        {
            map.emplace(keys[i], i);
        }
        benchmark::DoNotOptimize(map.size());
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}

void BM_HashFind72_tSTD(benchmark::State& state)
{
    const std::vector<Key72>& keys = Keys72();
    tSTD::CHashTable<Key72, uint32_t, GHAL3D::CAllocator> table(kBuckets);
    for (unsigned int i = 0; i < kEntries; ++i)
    {
        table.Add(keys[i], i);
    }
    for (auto _ : state)
    {
        uint64_t sum = 0;
        for (unsigned int i = 0; i < kEntries; ++i)
        {
            uint32_t out = 0;
            table.Get(keys[i], out);
            sum += out;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}

void BM_HashFind72_std(benchmark::State& state)
{
    const std::vector<Key72>& keys = Keys72();
    // Same fill and lookup order as the CHashTable version, so both walk the key vector
    // identically.
    std::unordered_map<Key72, uint32_t, Fold72> map;
    Reserve(map);
    for (unsigned int i = 0; i < kEntries; ++i)
    {
        map.emplace(keys[i], i);
    }
    for (auto _ : state)
    {
        uint64_t sum = 0;
        for (unsigned int i = 0; i < kEntries; ++i)
        {
            auto it = map.find(keys[i]);
            sum += it == map.end() ? 0 : it->second;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}

// ---- dynamic array ----
void BM_ArrayAppend_tSTD(benchmark::State& state)
{
    // The element count comes from the Arg values at the registrations, from 32 to 100000.
    const unsigned int n = static_cast<unsigned int>(state.range(0));
    for (auto _ : state)
    {
        tSTD::CArray<uint32_t, GHAL3D::CAllocator> array(0);
        for (unsigned int i = 0; i < n; ++i)
        {
            // Writing at index GetSize(), one past the last element, is how this array appends.
            array.SetElement(array.GetSize(), i);
        }
        benchmark::DoNotOptimize(array.GetSize());
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_ArrayAppend_std(benchmark::State& state)
{
    const unsigned int n = static_cast<unsigned int>(state.range(0));
    for (auto _ : state)
    {
        // No reserve call, so the cost of growing is part of the measurement.
        std::vector<uint32_t> array;
        for (unsigned int i = 0; i < n; ++i)
        {
            array.push_back(i);
        }
        benchmark::DoNotOptimize(array.size());
    }
    state.SetItemsProcessed(state.iterations() * n);
}

// Pointer elements (the handle tables' case): a store through T* cannot alias the array's
// own 32-bit fields, so the size stays in a register across appends.
void BM_ArrayAppendPointer_tSTD(benchmark::State& state)
{
    const unsigned int n = static_cast<unsigned int>(state.range(0));
    for (auto _ : state)
    {
        tSTD::CArray<void*, GHAL3D::CAllocator> array(0);
        for (unsigned int i = 0; i < n; ++i)
        {
            // The array's own address is merely a handy non-null pointer to store; nothing
            // dereferences it.
            array.SetElement(array.GetSize(), &array);
        }
        benchmark::DoNotOptimize(array.GetSize());
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_ArrayAppendPointer_std(benchmark::State& state)
{
    const unsigned int n = static_cast<unsigned int>(state.range(0));
    for (auto _ : state)
    {
        std::vector<void*> array;
        for (unsigned int i = 0; i < n; ++i)
        {
            array.push_back(&array);
        }
        benchmark::DoNotOptimize(array.size());
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_ArrayRead_tSTD(benchmark::State& state)
{
    const unsigned int n = static_cast<unsigned int>(state.range(0));
    tSTD::CArray<uint32_t, GHAL3D::CAllocator> array(0);
    for (unsigned int i = 0; i < n; ++i)
    {
        array.SetElement(i, i * 7);
    }
    for (auto _ : state)
    {
        // The sum needs 64 bits: for n = 100000 it is 7 * 4999950000 = 34999650000, beyond a
        // 32-bit range.
        uint64_t sum = 0;
        // The size is asked for on each pass, as the std::vector loop does with size(), so both
        // loops have the same shape.
        for (unsigned int i = 0; i < array.GetSize(); ++i)
        {
            sum += array.GetElement(i);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_ArrayRead_std(benchmark::State& state)
{
    const unsigned int n = static_cast<unsigned int>(state.range(0));
    std::vector<uint32_t> array;
    for (unsigned int i = 0; i < n; ++i)
    {
        array.push_back(i * 7);
    }
    for (auto _ : state)
    {
        uint64_t sum = 0;
        for (size_t i = 0; i < array.size(); ++i)
        {
            sum += array[i];
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * n);
}

// ---- linked list: n adds at the front, then n removals from the front, in a list that
// lives across iterations (the pool serves up to 33 of the nodes) ----
void BM_ListAddRemove_tSTD(benchmark::State& state)
{
    const unsigned int n = static_cast<unsigned int>(state.range(0));
    // Each iteration empties the list again, so every one starts from zero nodes while the list
    // object itself, with its pool, is kept.
    tSTD::CLinkedList<uint32_t, GHAL3D::CAllocator> list;
    for (auto _ : state)
    {
        for (unsigned int i = 0; i < n; ++i)
        {
            list.Add(i);
        }
        while (!list.IsEmpty())
        {
            // Begin() is taken afresh for each removal, so no position of an already removed node
            // is ever used.
            list.Remove(list.Begin());
        }
        benchmark::DoNotOptimize(list.GetCount());
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_ListAddRemove_std(benchmark::State& state)
{
    const unsigned int n = static_cast<unsigned int>(state.range(0));
    std::list<uint32_t> list;
    for (auto _ : state)
    {
        for (unsigned int i = 0; i < n; ++i)
        {
            // Adding and removing both happen at the front, matching the CLinkedList run, so nodes
            // leave in the reverse of the order they came in.
            list.push_front(i);
        }
        while (!list.empty())
        {
            list.pop_front();
        }
        benchmark::DoNotOptimize(list.size());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
} // namespace

// Each tSTD benchmark is registered right before its standard counterpart, so the pairs appear
// next to each other in the results.
BENCHMARK(BM_HashInsert4_tSTD);
BENCHMARK(BM_HashInsert4_std);
BENCHMARK(BM_HashFind4_tSTD);
BENCHMARK(BM_HashFind4_std);
BENCHMARK(BM_HashInsert72_tSTD);
BENCHMARK(BM_HashInsert72_std);
BENCHMARK(BM_HashFind72_tSTD);
BENCHMARK(BM_HashFind72_std);
BENCHMARK(BM_ArrayAppend_tSTD)->Arg(32)->Arg(1000)->Arg(2000)->Arg(100000);
BENCHMARK(BM_ArrayAppend_std)->Arg(32)->Arg(1000)->Arg(2000)->Arg(100000);
BENCHMARK(BM_ArrayAppendPointer_tSTD)->Arg(32)->Arg(1000)->Arg(2000)->Arg(100000);
BENCHMARK(BM_ArrayAppendPointer_std)->Arg(32)->Arg(1000)->Arg(2000)->Arg(100000);
BENCHMARK(BM_ArrayRead_tSTD)->Arg(32)->Arg(1000)->Arg(2000)->Arg(100000);
BENCHMARK(BM_ArrayRead_std)->Arg(32)->Arg(1000)->Arg(2000)->Arg(100000);
// 32 nodes fit in the pool of 33, while 1000 go far past it, so the two sizes show the list with
// and without the pool covering the load.
BENCHMARK(BM_ListAddRemove_tSTD)->Arg(32)->Arg(1000);
BENCHMARK(BM_ListAddRemove_std)->Arg(32)->Arg(1000);
