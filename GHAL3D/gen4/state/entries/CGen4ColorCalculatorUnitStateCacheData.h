// CGen4ColorCalculatorUnitStateCacheData.h: GHAL3D::CGen4ColorCalculatorUnitStateCacheData,
// the state-cache entry of one 32-byte colour-calculator unit record, keyed by the colour-
// calculator viewport-array entry it points at, the record dwords the API state sets and the
// statistics enable.
//
// The API setters have written nearly the whole record into the current image; the entry
// writes the statistics bit and the viewport address (over whatever dword 4 held), copies the
// image out and holds one reference on the viewport-array entry. It runs no kernel and is
// placed at the colour calculator's 64-byte alignment.
//
// Initialize's word: 1; 2 when the viewport-array handle names no entry; 8 without memory for
// the record copy.
#pragma once

#include "GHAL3D/gen4/state/entries/CGen4FixedFunctionUnitStateCacheData.h"
#include "GHAL3D/gen4/state/entries/CGen4ViewportArrayStateCacheData.h"
#include "GHAL3D/gen4/state/cache/SGen4UnitStateCacheKeys.h"

namespace GHAL3D
{
class CGen4ColorCalculatorUnitStateCacheData final
    : public CGen4FixedFunctionUnitStateCacheData<SGen4ColorCalculatorUnitStateCacheKey>
{
public:
    static constexpr unsigned int kRecordSize = 32;

    GFX_STATE_CACHE_ENTRY_LIFETIME(CGen4ColorCalculatorUnitStateCacheData,
                                   SGen4ColorCalculatorUnitStateCacheKey)

    CGen4ColorCalculatorUnitStateCacheData(CStateProcessorCache* cache,
                                           const SGen4ColorCalculatorUnitStateCacheKey& key);
    // Releases the referenced entries, then frees the record copy.
    ~CGen4ColorCalculatorUnitStateCacheData() override;

    // The referenced entries' regions, then its own.
    void SetIndirectStateActive() const override;
    // The unit debug hook; it does nothing. 1.
    RETVAL DebugIndirectState(const void* state) override;
    const CGen4KernelProgram* GetProgram() const override;

private:
    unsigned int RecordSize() const override { return kRecordSize; }
    RETVAL Build(SBuild& build) override;

    CGen4ColorCalculatorViewportArrayStateCacheData* m_pViewportArray = nullptr;
};
} // namespace GHAL3D
