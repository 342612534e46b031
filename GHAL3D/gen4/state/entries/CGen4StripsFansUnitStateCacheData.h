// CGen4StripsFansUnitStateCacheData.h: GHAL3D::CGen4StripsFansUnitStateCacheData, the
// state-cache entry of one 32-byte strips-and-fans (setup) unit record, keyed by the setup
// kernel, scratch-space and strips-and-fans viewport-array entries it points at, the
// descriptor dwords the API state sets and the URB, read, thread and statistics values the
// state cache chose.
//
// Built by the state processor's strips-and-fans setters on the current image, copied out.
// Without a setup kernel the record takes neutral values (one thread, a vertex read length of
// 1, one URB entry of size 1, statistics off). With the single-program-flow byte the record
// (not the image) also gets the setup kernel's fixed overrides: no position-space bit, no
// scissor, bit 28 of dword 6 clear and a two-pixel point width taken from the state.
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
class CGen4StripsFansUnitStateCacheData final
    : public CGen4FixedFunctionUnitStateCacheData<SGen4StripsFansUnitStateCacheKey>
{
public:
    static constexpr unsigned int kRecordSize = 32;

    GFX_STATE_CACHE_ENTRY_LIFETIME(CGen4StripsFansUnitStateCacheData,
                                   SGen4StripsFansUnitStateCacheKey)

    CGen4StripsFansUnitStateCacheData(CStateProcessorCache* cache,
                                      const SGen4StripsFansUnitStateCacheKey& key);
    // Releases the referenced entries, then frees the record copy.
    ~CGen4StripsFansUnitStateCacheData() override;

    // The referenced entries' regions, then its own.
    void SetIndirectStateActive() const override;
    // The unit debug hook; it does nothing. 1.
    RETVAL DebugIndirectState(const void* state) override;
    const CGen4KernelProgram* GetProgram() const override;

private:
    unsigned int RecordSize() const override { return kRecordSize; }
    RETVAL Build(SBuild& build) override;

    CGen4SetupKernelProgramCacheData* m_pKernel = nullptr;
    CGen4ScratchSpaceStateCacheData* m_pScratchSpace = nullptr;
    CGen4StripsFansViewportArrayStateCacheData* m_pViewportArray = nullptr;
};
} // namespace GHAL3D
