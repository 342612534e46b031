// Graphics heap allocator benchmark: one allocate+free pair at a steady number of live blocks
// (1,000, 10,000 and 100,000) of mixed sizes, beside a best-fit reference built on
// std::multimap (free blocks by size) and std::map (all blocks by address, for merging), in
// one run, with the same requests in the same order.
//
// Each pair gives back a random live block and allocates a new one of the next size in its
// place. Before timing, the heap is filled to the live count and driven through twice as many
// pairs, so the holes reach the spread a long-running heap has. Sizes: half 16 to 256 bytes,
// a third 256 to 2048, the rest 2 to 16 KiB; every size is a multiple of 16 and both
// allocators align to 16, so both answer with the smallest free block that holds the request.
//
// The time per iteration is the time of one pair. What must hold: the pair costs at most
// twice as much at 100,000 live blocks as at 1,000, and no more than the reference's at any
// count. At 100,000 blocks the descriptors outgrow the private caches and a pair mostly waits
// for the victim's descriptor, so that case moves with whatever else loads the memory system:
// run it pinned to one core of a quiet machine (taskset -c N build-rel/bench/bench_graphics_heap).
#include <cstdint>
#include <map>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "GHAL3D/api/CGraphicsHeapAllocator.h"

namespace
{
constexpr unsigned int kAlignment = 16;
constexpr unsigned int kRange = 0xF0000000u;
constexpr unsigned int kSequence = 1u << 16;

struct Workload
{
    std::vector<unsigned int> fillSizes;
    std::vector<unsigned int> sizes;   // of the pairs, cycled
    std::vector<unsigned int> victims; // live-slot index of each pair
};

unsigned int MixedSize(std::mt19937& random)
{
    const unsigned int kind = random() % 20;
    const unsigned int low = kind < 10 ? 16 : kind < 17 ? 256 : 2048;
    const unsigned int high = kind < 10 ? 256 : kind < 17 ? 2048 : 16384;
    return (low + random() % (high - low)) / kAlignment * kAlignment + kAlignment;
}

const Workload& WorkloadFor(unsigned int live)
{
    static std::map<unsigned int, Workload> workloads;
    Workload& w = workloads[live];
    if (w.sizes.empty())
    {
        std::mt19937 random(0x5EED + live);
        for (unsigned int i = 0; i < live; ++i)
        {
            w.fillSizes.push_back(MixedSize(random));
        }
        for (unsigned int i = 0; i < kSequence; ++i)
        {
            w.sizes.push_back(MixedSize(random));
            w.victims.push_back(static_cast<unsigned int>(random() % live));
        }
    }
    return w;
}

// The allocator under test, through its public interface.
class HeapAllocator
{
public:
    typedef GHAL3D::CGraphicsHeapAllocator::CBlockDesc* Handle;

    HeapAllocator() { GHAL3D::CGraphicsHeapAllocator::Create(nullptr, kRange, m_p); }
    ~HeapAllocator() { GHAL3D::CGraphicsHeapAllocator::Delete(m_p); }
    HeapAllocator(const HeapAllocator&) = delete;
    HeapAllocator& operator=(const HeapAllocator&) = delete;

    Handle Allocate(unsigned int size)
    {
        Handle block = nullptr;
        m_p->Allocate(size, kAlignment, 0, block);
        return block;
    }
    void Free(Handle block) { m_p->Free(block); }

private:
    GHAL3D::CGraphicsHeapAllocator* m_p = nullptr;
};

// Best fit on the standard containers: the smallest free block of at least the size, split
// at its front; a freed block merges with free neighbours.
class MultimapBestFit
{
public:
    typedef uint64_t Handle; // address + 1, 0 for none

    MultimapBestFit() { AddFree(0, kRange); }

    Handle Allocate(unsigned int size)
    {
        auto fit = m_FreeBySize.lower_bound(size);
        if (fit == m_FreeBySize.end())
        {
            return 0;
        }
        const uint64_t address = fit->second;
        auto block = m_Blocks.find(address);
        const unsigned int blockSize = block->second.size;
        m_FreeBySize.erase(fit);
        block->second.free = false;
        if (blockSize > size)
        {
            block->second.size = size;
            AddFree(address + size, blockSize - size, std::next(block));
        }
        return address + 1;
    }

    void Free(Handle handle)
    {
        auto block = m_Blocks.find(handle - 1);
        uint64_t address = block->first;
        unsigned int size = block->second.size;
        auto next = std::next(block);
        if (next != m_Blocks.end() && next->second.free)
        {
            size += next->second.size;
            m_FreeBySize.erase(next->second.bySize);
            m_Blocks.erase(next);
        }
        if (block != m_Blocks.begin())
        {
            auto previous = std::prev(block);
            if (previous->second.free)
            {
                address = previous->first;
                size += previous->second.size;
                m_FreeBySize.erase(previous->second.bySize);
                m_Blocks.erase(block);
                block = previous;
            }
        }
        block->second.size = size;
        block->second.free = true;
        block->second.bySize = m_FreeBySize.emplace(size, address);
    }

private:
    struct Block
    {
        unsigned int size;
        bool free;
        std::multimap<unsigned int, uint64_t>::iterator bySize;
    };

    void AddFree(uint64_t address, unsigned int size)
    {
        auto bySize = m_FreeBySize.emplace(size, address);
        m_Blocks.emplace(address, Block{size, true, bySize});
    }
    void AddFree(uint64_t address, unsigned int size, std::map<uint64_t, Block>::iterator hint)
    {
        auto bySize = m_FreeBySize.emplace(size, address);
        m_Blocks.emplace_hint(hint, address, Block{size, true, bySize});
    }

    std::multimap<unsigned int, uint64_t> m_FreeBySize;
    std::map<uint64_t, Block> m_Blocks;
};

template <class Allocator> void AllocateFreePairs(benchmark::State& state)
{
    const unsigned int live = static_cast<unsigned int>(state.range(0));
    const Workload& w = WorkloadFor(live);
    Allocator allocator;
    std::vector<typename Allocator::Handle> blocks;
    blocks.reserve(live);
    for (unsigned int size : w.fillSizes)
    {
        blocks.push_back(allocator.Allocate(size));
    }
    unsigned int step = 0;
    auto pair = [&]
    {
        const unsigned int victim = w.victims[step];
        allocator.Free(blocks[victim]);
        blocks[victim] = allocator.Allocate(w.sizes[step]);
        step = (step + 1) % kSequence;
    };
    for (unsigned int i = 0; i < 2 * live; ++i)
    {
        pair();
    }
    for (auto _ : state)
    {
        pair();
        benchmark::DoNotOptimize(blocks.data());
    }
    state.SetItemsProcessed(state.iterations());
    for (auto block : blocks)
    {
        allocator.Free(block);
    }
}

void LiveCounts(benchmark::internal::Benchmark* b)
{
    b->Arg(1000)->Arg(10000)->Arg(100000)->Repetitions(7)->ReportAggregatesOnly(true);
}
} // namespace

BENCHMARK_TEMPLATE(AllocateFreePairs, HeapAllocator)->Apply(LiveCounts);
BENCHMARK_TEMPLATE(AllocateFreePairs, MultimapBestFit)->Apply(LiveCounts);
