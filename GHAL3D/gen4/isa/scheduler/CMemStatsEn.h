// CMemStatsEn.h: GHAL3D::ISAScheduler::CMemStatsEn, the memory-statistics companion that a
// scheduling call keeps beside its pool allocator.
//
// It takes a copy of the allocator's table of size-class pools (their chunk lists) when it is
// made, which the call does right after making the allocator and before the first
// allocation. Every chunk the copy could list still belongs to the allocator, which returns
// all its chunks when it is destroyed, so the statistics object gives nothing back itself:
// freeing the chunks of its copy would free them a second time.
#pragma once

#include "GHAL3D/gen4/isa/scheduler/ISSchedulerTypes.h"

namespace GHAL3D
{
namespace ISAScheduler
{
template <class PoolAllocator = CISPoolAllocator> class CMemStatsEn
{
public:
    typedef typename PoolAllocator::SPool SPool;
    static constexpr unsigned int kPoolCount = PoolAllocator::kPoolCount;

    explicit CMemStatsEn(const PoolAllocator& pool)
    {
        for (unsigned int i = 0; i < kPoolCount; ++i)
        {
            m_Pools[i] = pool.GetPool(i);
        }
    }
    CMemStatsEn(const CMemStatsEn&) = delete;
    CMemStatsEn& operator=(const CMemStatsEn&) = delete;
    ~CMemStatsEn() = default;

    // The pool descriptor of size class i as it was when the statistics were taken.
    const SPool& GetPool(unsigned int i) const { return m_Pools[i]; }

private:
    SPool m_Pools[kPoolCount];
};
} // namespace ISAScheduler
} // namespace GHAL3D
