// CGen4HeapStampedStateCacheData.h: GHAL3D::CGen4HeapStampedStateCacheData, the layer of the
// entries that place nothing themselves but write heap addresses of other entries into their
// records (the sampler-state and system-instruction-pointer entries), over the key type.
//
// Such a record goes stale when the general-state heap is replaced, grown or lost, which moves
// the heap's allocation count. The layer keeps the count of the moment the record was built
// (UpdateHeapAllocationNumber, which the entry calls when it has built it) and reports the
// entry lost when the count has moved since; Reallocate is the entry's Reinitialize, which
// rebuilds the record from the referenced entries' new places. Allocate places nothing.
#pragma once

#include "GHAL3D/gen4/state/entries/CGen4StateCacheData.h"

namespace GHAL3D
{
template <class Key> class CGen4HeapStampedStateCacheData : public CGen4StateCacheData<Key, void*>
{
public:
    CGen4HeapStampedStateCacheData(CStateProcessorCache* cache, const Key& key)
        : CGen4StateCacheData<Key, void*>(cache, key)
    {
    }
    ~CGen4HeapStampedStateCacheData() override = default;

    // Whether the general-state heap's allocation count moved since the record was built.
    bool IsLost() const override
    {
        return m_HeapAllocationNumber !=
               GeneralStateHeapAllocationCountOf(this->m_pStateProcessorCache);
    }
    RETVAL Allocate() override { return RETVAL_SUCCESS; }
    RETVAL Reallocate() override { return this->Reinitialize(); }

    // Stores the general-state heap's present allocation count.
    void UpdateHeapAllocationNumber()
    {
        m_HeapAllocationNumber = GeneralStateHeapAllocationCountOf(this->m_pStateProcessorCache);
    }
    unsigned long long GetHeapAllocationNumber() const { return m_HeapAllocationNumber; }

private:
    unsigned long long m_HeapAllocationNumber = 0;
};
} // namespace GHAL3D
