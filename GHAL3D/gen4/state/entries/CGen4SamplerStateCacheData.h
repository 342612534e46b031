// CGen4SamplerStateCacheData.h: GHAL3D::CGen4SamplerStateCacheData, the state-cache entry that
// holds one 16-byte hardware sampler-state record, keyed by the sampler-state object of a
// sampler slot, the default-colour entry of its border colour and the monochrome filter size.
//
// The record is built through the state processor's sampler setters in the current context
// and copied out; it is not placed (the sampler-array entries copy it into their arrays). It
// holds the heap address of the default-colour record, so the entry keeps one reference on
// its default-colour entry (from the moment Initialize finds it until the entry ends) and
// remembers the general-state heap's allocation count when it built the record: a changed
// count reports the entry lost, and Reallocate rebuilds the record from the default-colour
// entry's new place.
//
// Initialize's word: 1; 2 when the sampler state or the named default-colour entry does not
// exist (the record is then not taken); 8 when the record copy cannot be allocated (with 2 as
// well when a look-up failed too).
#pragma once

#include "GHAL3D/gen4/state/entries/CGen4DefaultColorStateCacheData.h"
#include "GHAL3D/gen4/state/entries/CGen4HeapStampedStateCacheData.h"
#include "GHAL3D/gen4/state/cache/SGen4SamplerStateCacheKey.h"

namespace GHAL3D
{
class CGen4SamplerStateCacheData final
    : public CGen4HeapStampedStateCacheData<SGen4SamplerStateCacheKey>
{
public:
    static constexpr unsigned int kRecordSize = 16;

    GFX_STATE_CACHE_ENTRY_LIFETIME(CGen4SamplerStateCacheData, SGen4SamplerStateCacheKey)

    CGen4SamplerStateCacheData(CStateProcessorCache* cache, const SGen4SamplerStateCacheKey& key)
        : CGen4HeapStampedStateCacheData(cache, key)
    {
    }
    // Releases the default-colour entry by the release rule, then frees the record.
    ~CGen4SamplerStateCacheData() override;

    // The default-colour entry's region, then its own (it has none).
    void SetIndirectStateActive() const override;
    RETVAL Initialize() override;
    // Rebuilds the record in place without new references: 1; 2, with the record and the
    // count as they were, when a look-up fails.
    RETVAL Reinitialize() override;
    // The sampler-state debug hook; it does nothing. 1.
    RETVAL DebugIndirectState(const void* state) override;

    // The default-colour entry this entry holds a reference on (null for none).
    const CGen4DefaultColorStateCacheData* GetDefaultColor() const { return m_pDefaultColor; }

private:
    // Builds the record in the current context (steps shared by Initialize and Reinitialize):
    // false when the sampler state or the default-colour entry is missing. With acquire, the
    // default-colour entry found is referenced.
    bool BuildRecord(bool acquire);
    // Copies the built record out of the current context and stores the heap's count.
    void TakeRecord();

    CGen4DefaultColorStateCacheData* m_pDefaultColor = nullptr;
};
} // namespace GHAL3D
