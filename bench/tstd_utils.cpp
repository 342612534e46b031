// Utility benchmarks: the tSTD copies, bit and sparse sets and the multi-pool allocator
// beside their C library and standard-library counterparts, at equal work.
//
//   FastMemCopy / FastMemCopyWC / FastMemCopyFromWC   vs memcpy (64 B, 4 KiB, 1 MiB;
//                                                       aligned and unaligned)
//   CBitSet insert / test / iterate                    vs std::vector<bool>
//   CSparseSet insert / test / iterate                 vs std::unordered_set
//   CMultiPoolAllocator allocate + free, 16-1024 B     vs malloc / free
//
// Each copy benchmark reports bytes per second; a ratio is the tSTD rate over memcpy's at
// the same size and alignment. Sources and destinations stay the same across iterations,
// so sizes that fit the caches measure cached copies.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <unordered_set>
#include <vector>

#include <benchmark/benchmark.h>

#include "GHAL3D/allocator"
#include "tSTD/CBitSet.h"
#include "tSTD/CMultiPoolAllocator.h"
#include "tSTD/CSparseSet.h"
#include "tSTD/MemCopy.h"

namespace
{
using CopyFunction = void (*)(void*, const void*, unsigned long);

// std::memcpy returns void*, so its type does not match CopyFunction. This wrapper drops the
// result so that memcpy can be a template argument of BM_Copy.
void CopyMemcpy(void* d, const void* s, unsigned long n)
{
    std::memcpy(d, s, n);
}
// FastMemCopyFromWC takes a fourth argument, the instruction level. Fixing it here makes the
// signature fit CopyFunction, and every run asks for the SSE4.1 level without querying the CPU.
void CopyFromWC(void* d, const void* s, unsigned long n)
{
    tSTD::FastMemCopyFromWC(d, s, n, tSTD::CPU_INSTRUCTION_LEVEL_SSE4_1);
}

// state.range(0): size; state.range(1): 0 aligned (64-byte), 1 unaligned (source + 3,
// destination + 5).
template <CopyFunction Copy> void BM_Copy(benchmark::State& state)
{
    const size_t size = size_t(state.range(0));
    const bool unaligned = state.range(1) != 0;
    // The 128 spare bytes leave room for the shifted starts and keep the total a multiple of the
    // 64-byte alignment, as C11 aligned_alloc asked: 64 + 128 = 192 = 3 * 64. A new size in
    // CopyArgs should stay a multiple of 64.
    void* source = std::aligned_alloc(64, size + 128);
    void* destination = std::aligned_alloc(64, size + 128);
    // Writing both buffers before the loop gives the source defined contents and takes the
    // first-touch page faults outside the timed part.
    std::memset(source, 0x5A, size + 128);
    std::memset(destination, 0, size + 128);
    // The two offsets differ, so source and destination cannot reach 16-byte alignment together:
    // after 11 bytes the destination is at 5 + 11 = 16, the source at 3 + 11 = 14.
    unsigned char* s = static_cast<unsigned char*>(source) + (unaligned ? 3 : 0);
    unsigned char* d = static_cast<unsigned char*>(destination) + (unaligned ? 5 : 0);
    for (auto _ : state)
    {
        Copy(d, s, size);
        // Letting the pointer escape and then clobbering memory makes the copied bytes count as
        // read. Without the pair, an inlined copy whose result nobody uses could be removed.
        benchmark::DoNotOptimize(d);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
    // The pointers from aligned_alloc are freed, not s and d, which may be shifted into the
    // blocks.
    std::free(source);
    std::free(destination);
}

// The argument order must match BM_Copy: size first, then the unaligned flag. Three sizes times
// two flags give six runs per copy function.
void CopyArgs(benchmark::internal::Benchmark* b)
{
    for (int64_t size : {64, 4096, 1 << 20})
    {
        for (int64_t unaligned : {0, 1})
        {
            b->Args({size, unaligned});
        }
    }
}

BENCHMARK_TEMPLATE(BM_Copy, CopyMemcpy)->Apply(CopyArgs);
BENCHMARK_TEMPLATE(BM_Copy, tSTD::FastMemCopy)->Apply(CopyArgs);
BENCHMARK_TEMPLATE(BM_Copy, tSTD::FastMemCopyWC)->Apply(CopyArgs);
BENCHMARK_TEMPLATE(BM_Copy, CopyFromWC)->Apply(CopyArgs);

// Bit sets: a register-sized universe, every third bit inserted.
constexpr unsigned int kBits = 4096;

// The set is built inside the timed loop, so its construction and destruction count towards the
// insert cost, as they do in the std::vector<bool> counterpart.
void BM_BitSet_Insert(benchmark::State& state)
{
    for (auto _ : state)
    {
        tSTD::CBitSet<GHAL3D::CAllocator> set(kBits);
        for (unsigned int i = 0; i < kBits; i += 3)
        {
            set.Set(i);
        }
        benchmark::DoNotOptimize(set.GetWords());
    }
    // Indices 0, 3, ..., 4095 are inserted: 4096 / 3 + 1 = 1365 + 1 = 1366. The formula would
    // count one too many if kBits were a multiple of 3.
    state.SetItemsProcessed(int64_t(state.iterations()) * (kBits / 3 + 1));
}
BENCHMARK(BM_BitSet_Insert);

void BM_VectorBool_Insert(benchmark::State& state)
{
    for (auto _ : state)
    {
        std::vector<bool> set(kBits);
        for (unsigned int i = 0; i < kBits; i += 3)
        {
            set[i] = true;
        }
        benchmark::DoNotOptimize(set);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * (kBits / 3 + 1));
}
BENCHMARK(BM_VectorBool_Insert);

// The set is filled once, outside the timing. Each pass then queries all 4096 indices, hits and
// misses alike, so the item count is kBits and not the 1366 members.
void BM_BitSet_Test(benchmark::State& state)
{
    tSTD::CBitSet<GHAL3D::CAllocator> set(kBits);
    for (unsigned int i = 0; i < kBits; i += 3)
    {
        set.Set(i);
    }
    for (auto _ : state)
    {
        unsigned int hits = 0;
        for (unsigned int i = 0; i < kBits; ++i)
        {
            // Summing the answers gives every lookup a use; the total is handed to DoNotOptimize,
            // so the loop cannot be dropped.
            hits += set.IsSet(i) ? 1 : 0;
        }
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kBits);
}
BENCHMARK(BM_BitSet_Test);

void BM_VectorBool_Test(benchmark::State& state)
{
    std::vector<bool> set(kBits);
    for (unsigned int i = 0; i < kBits; i += 3)
    {
        set[i] = true;
    }
    for (auto _ : state)
    {
        unsigned int hits = 0;
        for (unsigned int i = 0; i < kBits; ++i)
        {
            hits += set[i] ? 1 : 0;
        }
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kBits);
}
BENCHMARK(BM_VectorBool_Test);

// Iteration: visit every set bit, word-wise for the bit set.
void BM_BitSet_Iterate(benchmark::State& state)
{
    tSTD::CBitSet<GHAL3D::CAllocator> set(kBits);
    for (unsigned int i = 0; i < kBits; i += 3)
    {
        set.Set(i);
    }
    for (auto _ : state)
    {
        unsigned int sum = 0;
        const uint32_t* words = set.GetWords();
        for (uint32_t w = 0; w < set.GetWordCount(); ++w)
        {
            // Each round clears the lowest set bit, so the body runs once per member and empty
            // words cost one test. The bits != 0 condition also guards __builtin_ctz, which is
            // undefined for 0. In word 1 the lowest member is bit 1, giving 1 * 32 + 1 = 33.
            for (uint32_t bits = words[w]; bits != 0; bits &= bits - 1)
            {
                sum += w * 32 + unsigned(__builtin_ctz(bits));
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * (kBits / 3 + 1));
}
BENCHMARK(BM_BitSet_Iterate);

// All 4096 positions are tested, but the rate counts only the 1366 set bits, the same basis as the
// word-wise walk. Both loops produce the same sum.
void BM_VectorBool_Iterate(benchmark::State& state)
{
    std::vector<bool> set(kBits);
    for (unsigned int i = 0; i < kBits; i += 3)
    {
        set[i] = true;
    }
    for (auto _ : state)
    {
        unsigned int sum = 0;
        for (unsigned int i = 0; i < kBits; ++i)
        {
            if (set[i])
            {
                sum += i;
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * (kBits / 3 + 1));
}
BENCHMARK(BM_VectorBool_Iterate);

// Sparse sets: 512 of a 4096 universe, scattered.
constexpr unsigned int kMembers = 512;
// The product wraps modulo 2^32, and since kBits is a power of two the remainder is its low 12
// bits. The odd multiplier maps different i below kBits to different results, so the 512 members
// are distinct: 0, 2481, 866, 3347 and so on. An even multiplier or another kBits could bring
// duplicates and make the item counts wrong.
unsigned int Member(unsigned int i)
{
    return (i * 2654435761u) % kBits;
}

void BM_SparseSet_Insert(benchmark::State& state)
{
    for (auto _ : state)
    {
        tSTD::CSparseSet<GHAL3D::CAllocator> set(kBits);
        for (unsigned int i = 0; i < kMembers; ++i)
        {
            set.Set(Member(i));
        }
        benchmark::DoNotOptimize(set.GetCount());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kMembers);
}
BENCHMARK(BM_SparseSet_Insert);

void BM_UnorderedSet_Insert(benchmark::State& state)
{
    for (auto _ : state)
    {
        // No reserve is made, so rehashing during growth is timed along with the node allocations,
        // whereas the sparse set is given its universe at construction.
        std::unordered_set<unsigned int> set;
        for (unsigned int i = 0; i < kMembers; ++i)
        {
            set.insert(Member(i));
        }
        benchmark::DoNotOptimize(set.size());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kMembers);
}
BENCHMARK(BM_UnorderedSet_Insert);

// Of the 4096 lookups per pass 512 hit, one in eight, so the result is weighted towards misses.
void BM_SparseSet_Test(benchmark::State& state)
{
    tSTD::CSparseSet<GHAL3D::CAllocator> set(kBits);
    for (unsigned int i = 0; i < kMembers; ++i)
    {
        set.Set(Member(i));
    }
    for (auto _ : state)
    {
        unsigned int hits = 0;
        for (unsigned int i = 0; i < kBits; ++i)
        {
            hits += set.IsSet(i) ? 1 : 0;
        }
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kBits);
}
BENCHMARK(BM_SparseSet_Test);

void BM_UnorderedSet_Test(benchmark::State& state)
{
    std::unordered_set<unsigned int> set;
    for (unsigned int i = 0; i < kMembers; ++i)
    {
        set.insert(Member(i));
    }
    for (auto _ : state)
    {
        unsigned int hits = 0;
        for (unsigned int i = 0; i < kBits; ++i)
        {
            hits += set.count(i) != 0 ? 1 : 0;
        }
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kBits);
}
BENCHMARK(BM_UnorderedSet_Test);

void BM_SparseSet_Iterate(benchmark::State& state)
{
    tSTD::CSparseSet<GHAL3D::CAllocator> set(kBits);
    for (unsigned int i = 0; i < kMembers; ++i)
    {
        set.Set(Member(i));
    }
    for (auto _ : state)
    {
        unsigned int sum = 0;
        // The test comes before the decrement, so positions run from 511 down to 0, and an empty
        // set skips the body despite the unsigned counter.
        for (unsigned int p = set.GetCount(); p-- > 0;)
        {
            sum += set.GetElement(p);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kMembers);
}
BENCHMARK(BM_SparseSet_Iterate);

void BM_UnorderedSet_Iterate(benchmark::State& state)
{
    std::unordered_set<unsigned int> set;
    for (unsigned int i = 0; i < kMembers; ++i)
    {
        set.insert(Member(i));
    }
    for (auto _ : state)
    {
        unsigned int sum = 0;
        // The visiting order is unspecified, but the wrapping sum does not depend on it, so it
        // matches the sparse set's.
        for (unsigned int v : set)
        {
            sum += v;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kMembers);
}
BENCHMARK(BM_UnorderedSet_Iterate);

// Allocation: 256 live blocks of one size, freed and re-allocated in a loop; the pool's
// chunks are made in the first round and reused thereafter.
constexpr int kLive = 256;

void BM_MultiPool_AllocFree(benchmark::State& state)
{
    const unsigned long size = static_cast<unsigned long>(state.range(0));
    // The pool is declared outside the loop because its memory has to survive from one iteration
    // to the next; inside, every round would pay for a fresh pool.
    tSTD::CMultiPoolAllocator<GHAL3D::CAllocator> pool;
    void* blocks[kLive];
    for (auto _ : state)
    {
        for (int i = 0; i < kLive; ++i)
        {
            blocks[i] = pool.LocalAllocate(size);
        }
        benchmark::DoNotOptimize(blocks);
        for (int i = 0; i < kLive; ++i)
        {
            // Blocks go back in the order they were allocated, after all 256 have been live at
            // once, and like free the call gets only the pointer. One item is one allocation plus
            // its release.
            pool.LocalDeallocate(blocks[i]);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kLive);
}
// The sizes run are 16, 32, 64, 128, 256, 512 and the upper bound 1020 itself. RangeMultiplier has
// to precede Range, which uses it as it builds the list.
BENCHMARK(BM_MultiPool_AllocFree)->RangeMultiplier(2)->Range(16, 1020);

void BM_Malloc_AllocFree(benchmark::State& state)
{
    const size_t size = size_t(state.range(0));
    void* blocks[kLive];
    for (auto _ : state)
    {
        for (int i = 0; i < kLive; ++i)
        {
            blocks[i] = std::malloc(size);
        }
        // Exposing the pointer array keeps the compiler from removing the malloc and free pairs,
        // which it may otherwise do as the blocks are never used.
        benchmark::DoNotOptimize(blocks);
        for (int i = 0; i < kLive; ++i)
        {
            std::free(blocks[i]);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kLive);
}
// Keep this range equal to the pool's, so that each size has its counterpart.
BENCHMARK(BM_Malloc_AllocFree)->RangeMultiplier(2)->Range(16, 1020);
} // namespace
