// CGen4SingleViewportStateCacheData.h: the single-viewport entries of the Gen4 state cache,
// GHAL3D::CGen4ClipperViewportStateCacheData, GHAL3D::CGen4StripsFansViewportStateCacheData
// and GHAL3D::CGen4ColorCalculatorViewportStateCacheData, over their common template
// GHAL3D::CGen4SingleViewportStateCacheData.
//
// Each holds the hardware viewport record of one viewport (16, 32 or 8 bytes). The key is the
// record, so the entry's record copy holds the key's bytes. These entries are never placed:
// they only make each distinct record unique and give it a handle, and the viewport arrays
// copy their records side by side into the one array the GPU reads. So they are never lost,
// Allocate only reports success and activation does nothing. Any key is accepted; the one
// failure is a record copy that cannot be allocated (8).
#pragma once

#include "G4HDL/DebugHooks.h"
#include "GHAL3D/gen4/state/entries/CGen4ViewportStateCacheData.h"
#include "GHAL3D/gen4/state/cache/SGen4ViewportStateCacheKey.h"

namespace GHAL3D
{
template <class Key, void (*DebugHook)(const void*)>
class CGen4SingleViewportStateCacheData : public CGen4ViewportStateCacheData<Key>
{
public:
    // The record's byte count.
    static constexpr unsigned int kRecordSize = sizeof(Key);

    CGen4SingleViewportStateCacheData(CStateProcessorCache* cache, const Key& key)
        : CGen4ViewportStateCacheData<Key>(cache, key)
    {
    }
    // Frees the record copy.
    ~CGen4SingleViewportStateCacheData() override
    {
        CAllocator::Free(this->m_Data);
        this->m_Data = nullptr;
    }

    // The record copy, the key's bytes: 1; 8 when it cannot be allocated.
    RETVAL Initialize() override
    {
        this->m_DataSize = kRecordSize;
        this->m_Data = CAllocator::Malloc(kRecordSize);
        if (this->m_Data == nullptr)
        {
            return RETVAL_OUT_OF_SYSTEM_MEMORY;
        }
        __builtin_memcpy(this->m_Data, &this->m_Key, kRecordSize);
        return RETVAL_SUCCESS;
    }
    RETVAL Reinitialize() override { return RETVAL_SUCCESS; }
    // The record's debug hook, which does nothing.
    RETVAL DebugIndirectState(const void* record) override
    {
        DebugHook(record);
        return RETVAL_SUCCESS;
    }
};

#define GFX_GEN4_SINGLE_VIEWPORT_ENTRY(Entry, Key, Hook)                                           \
    class Entry final : public CGen4SingleViewportStateCacheData<Key, &Hook>                       \
    {                                                                                              \
    public:                                                                                        \
        Entry(CStateProcessorCache* cache, const Key& key)                                         \
            : CGen4SingleViewportStateCacheData<Key, &Hook>(cache, key)                            \
        {                                                                                          \
        }                                                                                          \
        GFX_STATE_CACHE_ENTRY_LIFETIME(Entry, Key)                                                 \
    };

GFX_GEN4_SINGLE_VIEWPORT_ENTRY(CGen4ClipperViewportStateCacheData,
                               SGen4ClipperViewportStateCacheKey,
                               G4HDL::DebugClipperViewportCommand)
GFX_GEN4_SINGLE_VIEWPORT_ENTRY(CGen4StripsFansViewportStateCacheData,
                               SGen4StripsFansViewportStateCacheKey,
                               G4HDL::DebugStripsFansViewportCommand)
GFX_GEN4_SINGLE_VIEWPORT_ENTRY(CGen4ColorCalculatorViewportStateCacheData,
                               SGen4ColorCalculatorViewportStateCacheKey,
                               G4HDL::DebugColorCalculatorViewportCommand)

#undef GFX_GEN4_SINGLE_VIEWPORT_ENTRY
} // namespace GHAL3D
