// CGen4WindowerUnitStateCacheData.h: GHAL3D::CGen4WindowerUnitStateCacheData, the
// state-cache entry of one 44-byte windower unit record, keyed by the pixel-shader kernel,
// scratch-space and sampler-array entries it points at, the descriptor dwords the API state
// sets and the kill, dispatch, constant-read, thread, statistics and resolve values the state
// cache chose.
//
// Built by the state processor's windower setters on the current image, copied out. The
// kernel's programs fill the kernel slots by their dispatch widths (family 7 has four slots,
// the others one): a kernel of one register count takes slot 0 whole; otherwise slot 0 the
// 8-pixel program (else the only one compiled), slot 1 the 32-pixel one and slot 2 the
// 16-pixel one. Without a kernel the record dispatches 16 pixels and no thread.
//
// Initialize's word: 1; 2 for a handle naming no entry, a kernel entry without a program or
// a resolve type other than depth (1) and hierarchical depth (2); 8 without memory for the
// record copy.
#pragma once

#include "GHAL3D/gen4/state/entries/CGen4FixedFunctionUnitStateCacheData.h"
#include "GHAL3D/gen4/state/entries/CGen4SamplerArrayStateCacheData.h"
#include "GHAL3D/gen4/state/entries/CGen4ScratchSpaceStateCacheData.h"
#include "GHAL3D/gen4/state/entries/CGen4ShaderKernelProgramCacheData.h"
#include "GHAL3D/gen4/state/cache/SGen4UnitStateCacheKeys.h"

namespace GHAL3D
{
class CGen4PrivateStateProcessor;

class CGen4WindowerUnitStateCacheData final
    : public CGen4FixedFunctionUnitStateCacheData<SGen4WindowerUnitStateCacheKey>
{
public:
    static constexpr unsigned int kRecordSize = 44;

    GFX_STATE_CACHE_ENTRY_LIFETIME(CGen4WindowerUnitStateCacheData, SGen4WindowerUnitStateCacheKey)

    CGen4WindowerUnitStateCacheData(CStateProcessorCache* cache,
                                    const SGen4WindowerUnitStateCacheKey& key);
    // Releases the referenced entries, then frees the record copy.
    ~CGen4WindowerUnitStateCacheData() override;

    // The referenced entries' regions, then its own.
    void SetIndirectStateActive() const override;
    // The unit debug hook; it does nothing. 1.
    RETVAL DebugIndirectState(const void* state) override;
    const CGen4KernelProgram* GetProgram() const override;

private:
    unsigned int RecordSize() const override { return kRecordSize; }
    RETVAL Build(SBuild& build) override;

    void WriteKernelSlots(CGen4PrivateStateProcessor* sp, const CGen4PixelShaderKernelProgram& p,
                          const void* address) const;

    CGen4PixelShaderKernelProgramCacheData* m_pKernel = nullptr;
    CGen4ScratchSpaceStateCacheData* m_pScratchSpace = nullptr;
    CGen4SamplerArrayStateCacheData* m_pSamplerArray = nullptr;
};
} // namespace GHAL3D
