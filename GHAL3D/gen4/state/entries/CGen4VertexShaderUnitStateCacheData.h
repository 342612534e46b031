// CGen4VertexShaderUnitStateCacheData.h: GHAL3D::CGen4VertexShaderUnitStateCacheData, the
// state-cache entry of one 28-byte vertex-shader unit record, keyed by the vertex-shader
// kernel, scratch-space and sampler-array entries it points at and the URB, constant-read and
// thread values the state cache chose.
//
// The record is built by the state processor's vertex-shader setters on the current context's
// image, which is then copied out; bits no setter writes keep the image's value. The entry
// holds one reference on each entry its key names (kernel, scratch, sampler array) until it
// ends, and writes their heap addresses into the record; the unit-state layer places it.
//
// Initialize's word: 1; 2 when a handle names no entry or the kernel entry holds no program
// (the image is then not copied); 8 without memory for the record copy. Every step runs
// whatever the earlier ones found, so every reference is taken and the destructor returns it.
#pragma once

#include "GHAL3D/gen4/state/entries/CGen4FixedFunctionUnitStateCacheData.h"
#include "GHAL3D/gen4/state/entries/CGen4SamplerArrayStateCacheData.h"
#include "GHAL3D/gen4/state/entries/CGen4ScratchSpaceStateCacheData.h"
#include "GHAL3D/gen4/state/entries/CGen4ShaderKernelProgramCacheData.h"
#include "GHAL3D/gen4/state/cache/SGen4UnitStateCacheKeys.h"

namespace GHAL3D
{
class CGen4VertexShaderUnitStateCacheData final
    : public CGen4FixedFunctionUnitStateCacheData<SGen4VertexShaderUnitStateCacheKey>
{
public:
    static constexpr unsigned int kRecordSize = 28;

    GFX_STATE_CACHE_ENTRY_LIFETIME(CGen4VertexShaderUnitStateCacheData,
                                   SGen4VertexShaderUnitStateCacheKey)

    CGen4VertexShaderUnitStateCacheData(CStateProcessorCache* cache,
                                        const SGen4VertexShaderUnitStateCacheKey& key);
    // Releases the kernel, scratch and sampler-array entries, then frees the record copy.
    ~CGen4VertexShaderUnitStateCacheData() override;

    // The referenced entries' regions, then its own.
    void SetIndirectStateActive() const override;
    // The vertex-shader unit debug hook; it does nothing. 1.
    RETVAL DebugIndirectState(const void* state) override;
    const CGen4KernelProgram* GetProgram() const override;

private:
    unsigned int RecordSize() const override { return kRecordSize; }
    RETVAL Build(SBuild& build) override;

    CGen4VertexShaderKernelProgramCacheData* m_pKernel = nullptr;
    CGen4ScratchSpaceStateCacheData* m_pScratchSpace = nullptr;
    CGen4SamplerArrayStateCacheData* m_pSamplerArray = nullptr;
};
} // namespace GHAL3D
