// CGen4DefaultColorStateCacheData.h: GHAL3D::CGen4DefaultColorStateCacheData, the state-cache
// entry that holds the default-colour (border colour) record of one distinct colour, keyed by
// the colour.
//
// The state processor of the running family decides the record's size (GetDefaultColorSize:
// 16 bytes on families 3, 4 and 6, 48 on family 7) and fills it from the colour
// (CalculateDefaultColorConversion); the entry does not interpret it. The record copy is
// placed in the general-state heap at the default-colour alignment; after a heap loss the
// same copy is placed again, the colour not converted anew. The sampler entries that name the
// handle write the placed address into their sampler records.
#pragma once

#include "GHAL3D/gen4/state/entries/CGen4StateCacheData.h"
#include "GHAL3D/gen4/state/cache/SGen4DefaultColorStateCacheKey.h"

namespace GHAL3D
{
class CGen4DefaultColorStateCacheData final
    : public CGen4StateCacheData<SGen4DefaultColorStateCacheKey, void*>
{
public:
    GFX_STATE_CACHE_ENTRY_LIFETIME(CGen4DefaultColorStateCacheData, SGen4DefaultColorStateCacheKey)

    // Placed in the general-state heap at the default-colour alignment.
    CGen4DefaultColorStateCacheData(CStateProcessorCache* cache,
                                    const SGen4DefaultColorStateCacheKey& key);
    // Frees the record copy.
    ~CGen4DefaultColorStateCacheData() override;

    // CreateIndirectState of the record copy.
    RETVAL Allocate() override;
    // Reinitialize, then RecreateIndirectState of the same record copy.
    RETVAL Reallocate() override;
    // The record copy of the state processor's size, zeroed and filled by its conversion: 1;
    // 8 when it cannot be allocated (nothing converted); 2 when the manager serves no Gen4
    // state processor.
    RETVAL Initialize() override;
    RETVAL Reinitialize() override { return RETVAL_SUCCESS; }
    RETVAL DebugIndirectState(const void*) override { return RETVAL_SUCCESS; }
};
} // namespace GHAL3D
