// CGen4GeometryShaderUnitStateCacheData.h: GHAL3D::CGen4GeometryShaderUnitStateCacheData, the
// state-cache entry of one 28-byte geometry-shader unit record, keyed by the geometry-shader
// kernel, scratch-space and sampler-array entries it points at and the URB, constant-read and
// thread values the state cache chose.
//
// Built as the vertex-shader record is (the state processor's geometry-shader setters on the
// current image, copied out), with the geometry-shader fields: discard adjacency, reorder,
// the viewport index limit, the stream-index fields and (family 7) the rendering enable. The
// thread count is taken as the key holds it. Without a kernel only the kernel pointer is
// written. A geometry-shader record never asks for the system routine.
//
// Initialize's word: 1; 2 for a handle naming no entry or a kernel entry without a program;
// 8 without memory for the record copy.
#pragma once

#include "GHAL3D/gen4/state/entries/CGen4FixedFunctionUnitStateCacheData.h"
#include "GHAL3D/gen4/state/entries/CGen4SamplerArrayStateCacheData.h"
#include "GHAL3D/gen4/state/entries/CGen4ScratchSpaceStateCacheData.h"
#include "GHAL3D/gen4/state/entries/CGen4ShaderKernelProgramCacheData.h"
#include "GHAL3D/gen4/state/cache/SGen4UnitStateCacheKeys.h"

namespace GHAL3D
{
class CGen4GeometryShaderUnitStateCacheData final
    : public CGen4FixedFunctionUnitStateCacheData<SGen4GeometryShaderUnitStateCacheKey>
{
public:
    static constexpr unsigned int kRecordSize = 28;

    GFX_STATE_CACHE_ENTRY_LIFETIME(CGen4GeometryShaderUnitStateCacheData,
                                   SGen4GeometryShaderUnitStateCacheKey)

    CGen4GeometryShaderUnitStateCacheData(CStateProcessorCache* cache,
                                          const SGen4GeometryShaderUnitStateCacheKey& key);
    // Releases the referenced entries, then frees the record copy.
    ~CGen4GeometryShaderUnitStateCacheData() override;

    // The referenced entries' regions, then its own.
    void SetIndirectStateActive() const override;
    // The unit debug hook; it does nothing. 1.
    RETVAL DebugIndirectState(const void* state) override;
    const CGen4KernelProgram* GetProgram() const override;

private:
    unsigned int RecordSize() const override { return kRecordSize; }
    RETVAL Build(SBuild& build) override;

    CGen4GeometryShaderKernelProgramCacheData* m_pKernel = nullptr;
    CGen4ScratchSpaceStateCacheData* m_pScratchSpace = nullptr;
    CGen4SamplerArrayStateCacheData* m_pSamplerArray = nullptr;
};
} // namespace GHAL3D
