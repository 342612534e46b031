// CGen4ViewportStateCacheData.h: GHAL3D::CGen4ViewportStateCacheData, the layer of the six
// viewport entries over the viewport key type: the single viewports of the clipper, the
// strips-and-fans unit and the colour calculator, which are never placed (their records are
// copied into the arrays), and the three viewport arrays, which are.
//
// Placement is the unit-state layer's, gated by the indirect flag: a single viewport's
// Allocate reports success and places nothing, and its Reallocate only runs Reinitialize.
// Every word of the callees comes back unchanged.
#pragma once

#include "GHAL3D/gen4/state/entries/CGen4StateCacheData.h"

namespace GHAL3D
{
template <class Key> class CGen4ViewportStateCacheData : public CGen4StateCacheData<Key, void*>
{
public:
    CGen4ViewportStateCacheData(CStateProcessorCache* cache, const Key& key)
        : CGen4StateCacheData<Key, void*>(cache, key)
    {
    }
    ~CGen4ViewportStateCacheData() override = default;

    // 1 for an entry that places nothing; else CreateIndirectState of the record copy.
    RETVAL Allocate() override
    {
        return this->m_IsIndirectState ? this->PlaceRecord() : RETVAL_SUCCESS;
    }
    // For an entry that places nothing only Reinitialize; else Reinitialize and, on success,
    // RecreateIndirectState of the record copy.
    RETVAL Reallocate() override
    {
        return this->m_IsIndirectState ? this->PlaceRecordAgain() : this->Reinitialize();
    }
};
} // namespace GHAL3D
