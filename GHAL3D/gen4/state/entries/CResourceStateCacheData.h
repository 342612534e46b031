// CResourceStateCacheData.h: GHAL3D::CResourceStateCacheData, the state-cache entry of a
// driver-owned GPU buffer of a given byte size (the system thread's buffer): a private
// buffer resource of that size, cleared, wrapped as a constant-buffer state of size / 16
// elements and registered with the state processor, whose surface-state handle is the
// entry's data. It places nothing in a heap and is never lost.
//
// Initialize's word: 1 (for a size of 0: no buffer and handle 0); the resource's or the
// constant-buffer state's failure word unchanged (the buffer made so far goes back); 8 when
// the buffer yields no address to clear (it goes back); the state's word with bit 0 cleared
// and 8 added when the state processor registers no surface state (the buffer and its state
// stay for the destructor).
#pragma once

#include "GHAL3D/gen4/state/entries/CPrivateStateCacheData.h"
#include "GHAL3D/gen4/state/cache/SResourceStateCacheKey.h"

namespace GHAL3D
{
class CConstantBufferState;

class CResourceStateCacheData final
    : public CPrivateStateCacheData<SResourceStateCacheKey, unsigned int>
{
public:
    GFX_STATE_CACHE_ENTRY_LIFETIME(CResourceStateCacheData, SResourceStateCacheKey)

    CResourceStateCacheData(CStateProcessorCache* cache, const SResourceStateCacheKey& key)
        : CPrivateStateCacheData(cache, key)
    {
    }
    // Unregisters the surface state, then releases the buffer and its state.
    ~CResourceStateCacheData() override;

    void SetIndirectStateActive() const override {}
    RETVAL Allocate() override { return RETVAL_SUCCESS; }
    RETVAL Reallocate() override { return Reinitialize(); }
    RETVAL Initialize() override;
    RETVAL Reinitialize() override { return RETVAL_SUCCESS; }
    RETVAL DebugIndirectState(const void*) override { return RETVAL_SUCCESS; }

    const CConstantBufferState* GetConstantBufferState() const { return m_pConstantBufferState; }

private:
    CConstantBufferState* m_pConstantBufferState = nullptr;
};
} // namespace GHAL3D
