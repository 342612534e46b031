// CGen4StateProcessorCacheScratchSpace.cpp: the thread counts of the programmable units and
// their scratch blocks.
//
// A kernel that spills gets one slice of a block per hardware thread of its unit. The thread
// counts are fixed first in every lookup of the unit records: a heavy spiller runs with fewer
// threads rather than getting a block beyond its unit's budget. The block is keyed by the
// thread count, the per-thread size and the unit, so two units never share one.
#include "G4HDL/S3DHardwareCapabilities.h"
#include "GHAL3D/gen4/state/processor/CGen4PrivateStateProcessor.h"
#include "GHAL3D/gen4/state/cache/CGen4StateProcessorCache.h"

namespace GHAL3D
{
namespace
{
// budget / size threads, not above the maximum, rounded down to the granularity, not below
// the minimum.
unsigned int LimitedThreadCount(unsigned int budget, unsigned int size, unsigned int maximum,
                                unsigned int granularity, unsigned int minimum)
{
    unsigned int threads = budget / size;
    threads = threads < maximum ? threads : maximum;
    if (granularity > 1)
    {
        threads -= threads % granularity;
    }
    return threads > minimum ? threads : minimum;
}

// The per-thread scratch size of a kernel program; 0 without one.
template <class Program> unsigned int ScratchSizeOf(const Program* program)
{
    return program != nullptr ? program->GetPerThreadScratchSpaceSize() : 0;
}
} // namespace

RETVAL CGen4StateProcessorCache::GetScratchSpaceSize()
{
    const CGen4PrivateStateProcessor* stateProcessor = Gen4StateProcessor();
    const SGen4StateProcessorContext* context =
        stateProcessor != nullptr ? stateProcessor->Gen4StateProcessorContext() : nullptr;
    if (context == nullptr)
    {
        return RETVAL_SUCCESS;
    }
    const G4HDL::S3DHardwareCapabilities& caps = stateProcessor->HwCaps();
    const SGen4ApiState& api = context->Gen4;
    unsigned int* threads = m_ThreadCounts;
    threads[GEN4_FIXED_FUNCTION_UNIT_VS] = caps.GetWord(G4HDL::HWCAPS_MAX_VS_THREADS);
    threads[GEN4_FIXED_FUNCTION_UNIT_GS] =
        api.URBAllocation[GEN4_URB_UNIT_GS][GEN4_URB_ALLOCATION_THREADS];
    threads[GEN4_FIXED_FUNCTION_UNIT_CLIP] =
        api.URBAllocation[GEN4_URB_UNIT_CLIP][GEN4_URB_ALLOCATION_THREADS];
    threads[GEN4_FIXED_FUNCTION_UNIT_SF] = caps.GetWord(G4HDL::HWCAPS_MAX_SF_THREADS);
    threads[GEN4_FIXED_FUNCTION_UNIT_WM] = caps.GetWord(G4HDL::HWCAPS_MAX_WM_THREADS);

    const uint8_t* unit = api.UnitEnables;
    const unsigned int vertexSize = ScratchSizeOf(VertexShaderKernelProgram());
    if (unit[GEN4_UNIT_ENABLE_VS_KERNEL_NEEDED] != 0 && vertexSize > 0)
    {
        threads[GEN4_FIXED_FUNCTION_UNIT_VS] =
            LimitedThreadCount(caps.GetWord(G4HDL::HWCAPS_VS_SCRATCH_BUDGET), vertexSize,
                               caps.GetWord(G4HDL::HWCAPS_MAX_VS_THREADS), 1,
                               caps.GetWord(G4HDL::HWCAPS_MIN_VS_THREADS));
    }
    const unsigned int geometrySize = ScratchSizeOf(GeometryShaderKernelProgram());
    if (unit[GEN4_UNIT_ENABLE_GS_NEEDED] != 0 && api.SetupKernelPresent == 0 && geometrySize > 0)
    {
        threads[GEN4_FIXED_FUNCTION_UNIT_GS] =
            LimitedThreadCount(caps.GetWord(G4HDL::HWCAPS_GS_SCRATCH_BUDGET), geometrySize,
                               api.URBAllocation[GEN4_URB_UNIT_GS][GEN4_URB_ALLOCATION_THREADS],
                               caps.GetWord(G4HDL::HWCAPS_GS_THREAD_GRANULARITY),
                               caps.GetWord(G4HDL::HWCAPS_MIN_GS_THREADS));
    }
    const unsigned int pixelSize = ScratchSizeOf(PixelShaderKernelProgram());
    if (unit[GEN4_UNIT_ENABLE_WM_BOUND] != 0 && pixelSize > 0)
    {
        threads[GEN4_FIXED_FUNCTION_UNIT_WM] =
            LimitedThreadCount(caps.GetWord(G4HDL::HWCAPS_WM_SCRATCH_BUDGET), pixelSize,
                               caps.GetWord(G4HDL::HWCAPS_MAX_WM_THREADS), 1,
                               caps.GetWord(G4HDL::HWCAPS_MIN_WM_THREADS));
    }
    return RETVAL_SUCCESS;
}

unsigned int CGen4StateProcessorCache::GetThreadCount(GEN4_FIXED_FUNCTION_UNIT unit) const
{
    return unit < kGen4ThreadCountUnits ? m_ThreadCounts[unit] : 0;
}

RETVAL CGen4StateProcessorCache::GetScratchSpace(unsigned int threads, unsigned int perThreadSize,
                                                 GEN4_FIXED_FUNCTION_UNIT unit,
                                                 unsigned int& handle)
{
    static constexpr unsigned int kKernelProgramBits[kGen4ThreadCountUnits] = {
        kVertexShaderKernelProgramBit, kGeometryShaderKernelProgramBit, kClipperKernelProgramBit,
        kSetupKernelProgramBit, kPixelShaderKernelProgramBit};
    if (unit >= kGen4ThreadCountUnits)
    {
        return RevalidateData<22>(handle);
    }
    if (!IsBindPipelineDirty(kKernelProgramBits[unit]))
    {
        // The kernel may be the same while its unit's thread count followed a changed URB
        // maximum: a block made for other threads or another size is not kept.
        const Cache<22>* cache = ScratchSpaceCache();
        const CGen4ScratchSpaceStateCacheData* entry =
            cache != nullptr && handle != 0 ? cache->GetData(handle) : nullptr;
        const SGen4ScratchSpaceStateCacheKey wanted = {threads, perThreadSize, unit};
        if (entry != nullptr && entry->GetKey() == wanted)
        {
            return RevalidateData<22>(handle);
        }
        if (handle == 0 && perThreadSize == 0)
        {
            return RETVAL_SUCCESS;
        }
    }
    handle = 0;
    SGen4ScratchSpaceStateCacheKey& key = WorkingKey<22>();
    key = SGen4ScratchSpaceStateCacheKey{};
    if (perThreadSize == 0)
    {
        return RETVAL_SUCCESS;
    }
    key.ThreadCount = threads;
    key.PerThreadSize = perThreadSize;
    key.Unit = unit;
    return FindOrAddData<22>(key, handle);
}
} // namespace GHAL3D
