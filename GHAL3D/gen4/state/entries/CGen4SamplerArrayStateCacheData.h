// CGen4SamplerArrayStateCacheData.h: GHAL3D::CGen4SamplerArrayStateCacheData, the state-cache
// entry that places the sampler-state records of one shader stage side by side in the
// general-state heap, at the sampler-state alignment: record i (16 bytes at byte 16 x i)
// belongs to sampler number i. The vertex-shader, geometry-shader and windower unit states
// point at the array and take its sampler count from its key.
//
// The key names the sampler-state entries by handle; the entry takes one reference on each
// named entry it finds (in slot order, the same entry once per slot that names it) and copies
// its record; a slot whose handle is 0 stays zero. After a heap loss the records are copied
// again (the sampler entries have rebuilt theirs with the new default-colour addresses by
// then) and the array is placed anew. Activation activates the named entries, then the
// region. The destructor gives the references back by the release rule, in slot order.
//
// An array of no samplers (a stage whose shader declares none) places nothing: the heap
// takes no empty block, and the unit states then point at nothing.
//
// Initialize's word: 1; 2 when a handle names no entry; 8 when the array cannot be allocated
// (10 with a missing entry as well). The references to the entries found are taken in every
// case, so the release of a failed entry gives exactly those back. A count above 16, which no
// lookup builds, would name slots the key does not have: it is refused with 2.
#pragma once

#include "GHAL3D/gen4/state/entries/CGen4SamplerStateCacheData.h"
#include "GHAL3D/gen4/state/entries/CGen4StateCacheData.h"
#include "GHAL3D/gen4/state/cache/SGen4SamplerArrayStateCacheKey.h"

namespace GHAL3D
{
class CGen4SamplerArrayStateCacheData final
    : public CGen4StateCacheData<SGen4SamplerArrayStateCacheKey, void*>
{
public:
    GFX_STATE_CACHE_ENTRY_LIFETIME(CGen4SamplerArrayStateCacheData, SGen4SamplerArrayStateCacheKey)

    // Placed in the general-state heap at the sampler-state alignment.
    CGen4SamplerArrayStateCacheData(CStateProcessorCache* cache,
                                    const SGen4SamplerArrayStateCacheKey& key);
    // Releases the named entries by the release rule, then frees the array.
    ~CGen4SamplerArrayStateCacheData() override;

    // An array of no samplers has nothing in the heap to lose; else the base's test.
    bool IsLost() const override { return m_DataSize != 0 && CGen4StateCacheData::IsLost(); }
    // The named sampler entries, then the region.
    void SetIndirectStateActive() const override;
    // CreateIndirectState of the array; 1 with nothing placed for an array of no samplers.
    RETVAL Allocate() override { return m_DataSize != 0 ? PlaceRecord() : RETVAL_SUCCESS; }
    // Reinitialize, then on success RecreateIndirectState of the array.
    RETVAL Reallocate() override { return m_DataSize != 0 ? PlaceRecordAgain() : Reinitialize(); }
    RETVAL Initialize() override;
    // The named entries' present records copied again: 1; 2 when a handle names no entry (its
    // slot keeps what it had).
    RETVAL Reinitialize() override;
    RETVAL DebugIndirectState(const void*) override { return RETVAL_SUCCESS; }

    // The sampler entry of slot i this array holds a reference on (null for none).
    const CGen4SamplerStateCacheData* GetSampler(unsigned int i) const
    {
        return i < kGen4SamplerArrayCapacity ? m_pSamplers[i] : nullptr;
    }

private:
    // Copies each held entry's record into its slot (when the array exists); false when a
    // non-zero handle has no entry.
    bool CopyRecords() const;

    CGen4SamplerStateCacheData* m_pSamplers[kGen4SamplerArrayCapacity] = {};
};
} // namespace GHAL3D
