// CGen4ClipperUnitStateCacheData.h: GHAL3D::CGen4ClipperUnitStateCacheData, the state-cache
// entry of one 44-byte clipper unit record, keyed by the clipper kernel, scratch-space and
// clipper viewport-array entries it points at, the descriptor dwords the API state sets and
// the URB, constant-read, thread, clip-mode and statistics values the state cache chose.
//
// Built as the vertex-shader record is (the state processor's clipper setters on the current
// image, copied out). Without a kernel the record takes neutral values (clip mode 3, one
// thread, a vertex read length of 1); that is not a failure. The thread count is taken as the
// key holds it.
//
// Initialize's word: 1; 2 for a handle naming no entry or a kernel entry without a program;
// 8 without memory for the record copy.
#pragma once

#include "GHAL3D/gen4/state/entries/CGen4FixedFunctionKernelProgramCacheData.h"
#include "GHAL3D/gen4/state/entries/CGen4FixedFunctionUnitStateCacheData.h"
#include "GHAL3D/gen4/state/entries/CGen4ScratchSpaceStateCacheData.h"
#include "GHAL3D/gen4/state/entries/CGen4ViewportArrayStateCacheData.h"
#include "GHAL3D/gen4/state/cache/SGen4UnitStateCacheKeys.h"

namespace GHAL3D
{
class CGen4ClipperUnitStateCacheData final
    : public CGen4FixedFunctionUnitStateCacheData<SGen4ClipperUnitStateCacheKey>
{
public:
    static constexpr unsigned int kRecordSize = 44;

    GFX_STATE_CACHE_ENTRY_LIFETIME(CGen4ClipperUnitStateCacheData, SGen4ClipperUnitStateCacheKey)

    CGen4ClipperUnitStateCacheData(CStateProcessorCache* cache,
                                   const SGen4ClipperUnitStateCacheKey& key);
    // Releases the referenced entries, then frees the record copy.
    ~CGen4ClipperUnitStateCacheData() override;

    // The referenced entries' regions, then its own.
    void SetIndirectStateActive() const override;
    // The unit debug hook; it does nothing. 1.
    RETVAL DebugIndirectState(const void* state) override;
    const CGen4KernelProgram* GetProgram() const override;

private:
    unsigned int RecordSize() const override { return kRecordSize; }
    RETVAL Build(SBuild& build) override;

    CGen4ClipperKernelProgramCacheData* m_pKernel = nullptr;
    CGen4ScratchSpaceStateCacheData* m_pScratchSpace = nullptr;
    CGen4ClipperViewportArrayStateCacheData* m_pViewportArray = nullptr;
};
} // namespace GHAL3D
