// CGen4ScratchSpaceStateCacheData.h: GHAL3D::CGen4ScratchSpaceStateCacheData, the state-cache
// entry that owns one scratch block: the general-state heap space into which the threads of a
// unit's kernel spill, thread count x per-thread size bytes, zero-filled and at the scratch
// alignment, keyed by (thread count, per-thread size, unit).
//
// The block has no contents to copy: the entry holds no record (its data stays null), and
// every placement, the first and each one after a heap loss, zero-fills a fresh region. The
// unit-state entries that name the handle write the placed address and the per-thread size
// into their records.
//
// A thread count times per-thread size that does not fit the 32-bit data size would place a
// block smaller than the threads write to; such a key is refused (2).
#pragma once

#include "GHAL3D/gen4/state/entries/CGen4StateCacheData.h"
#include "GHAL3D/gen4/state/cache/SGen4ScratchSpaceStateCacheKey.h"

namespace GHAL3D
{
class CGen4ScratchSpaceStateCacheData final
    : public CGen4StateCacheData<SGen4ScratchSpaceStateCacheKey, void*>
{
public:
    GFX_STATE_CACHE_ENTRY_LIFETIME(CGen4ScratchSpaceStateCacheData, SGen4ScratchSpaceStateCacheKey)

    // Placed in the general-state heap at the scratch alignment.
    CGen4ScratchSpaceStateCacheData(CStateProcessorCache* cache,
                                    const SGen4ScratchSpaceStateCacheKey& key);
    ~CGen4ScratchSpaceStateCacheData() override = default;

    // A zero-filled region of the data size (CreateIndirectState without data).
    RETVAL Allocate() override;
    // Reinitialize, then a zero-filled region again (RecreateIndirectState without data).
    RETVAL Reallocate() override;
    // The data size, threads x per-thread size: 1; 2 when the product exceeds 32 bits.
    RETVAL Initialize() override;
    RETVAL Reinitialize() override { return RETVAL_SUCCESS; }
    RETVAL DebugIndirectState(const void*) override { return RETVAL_SUCCESS; }
};
} // namespace GHAL3D
