// CGen4ViewportArrayStateCacheData.h: the viewport-array entries of the Gen4 state cache,
// GHAL3D::CGen4ClipperViewportArrayStateCacheData,
// GHAL3D::CGen4StripsFansViewportArrayStateCacheData and
// GHAL3D::CGen4ColorCalculatorViewportArrayStateCacheData, over their common template
// GHAL3D::CGen4ViewportArrayStateCacheData.
//
// The clipper, the strips-and-fans unit and the colour calculator read their viewports as
// one array of per-viewport records whose place stands in the unit's record. An array entry
// is keyed by a count and the handles of up to 16 single-viewport entries; it takes one
// reference on the entry each handle names (a handle named in several slots once per slot),
// copies their records side by side into its record copy (count x element bytes; a slot whose
// handle is 0 or names no entry stays zero) and places that copy in the general-state heap
// at the viewport alignment. After a heap loss the same copy is placed again; the single
// viewports are not read again. Activation activates the named entries, then the region.
// The destructor gives the references back by the release rule (a single viewport that no
// other array names leaves its cache), in slot order.
//
// Initialize's word: 1; 2 when a handle names no entry; 8 when the record copy cannot be
// allocated, 10 when in addition a handle names no entry (the colour-calculator array answers
// 8 then). The references to the entries found are taken in every case, so the release of a
// failed entry gives exactly those back. A count above 16, which no lookup builds, would name
// slots the key does not have: it is refused with 2 and nothing is referenced.
#pragma once

#include "GHAL3D/gen4/state/entries/CGen4SingleViewportStateCacheData.h"
#include "GHAL3D/gen4/state/entries/CGen4ViewportStateCacheData.h"
#include "GHAL3D/gen4/state/cache/CStateCache.h"

namespace GHAL3D
{
template <class Key, class Element, bool MissingBitWithoutRecord>
class CGen4ViewportArrayStateCacheData : public CGen4ViewportStateCacheData<Key>
{
public:
    typedef CStateCache<typename Element::KeyType, Element> CElementCache;
    static constexpr unsigned int kElementSize = Element::kRecordSize;

    // Placed in the general-state heap at the viewport alignment.
    CGen4ViewportArrayStateCacheData(CStateProcessorCache* cache, const Key& key);
    // Releases the named entries by the release rule, then frees the record copy.
    ~CGen4ViewportArrayStateCacheData() override;

    RETVAL Initialize() override;
    RETVAL Reinitialize() override { return RETVAL_SUCCESS; }
    RETVAL DebugIndirectState(const void*) override { return RETVAL_SUCCESS; }
    void SetIndirectStateActive() const override;

    // The entry of slot i this array holds a reference on (null for none).
    const Element* GetViewport(unsigned int i) const
    {
        return i < kGen4ViewportArrayCapacity ? m_pViewports[i] : nullptr;
    }

private:
    // The single-viewport cache of the owning manager, null without one.
    CElementCache* ElementCache() const;

    Element* m_pViewports[kGen4ViewportArrayCapacity] = {};
};

extern template class CGen4ViewportArrayStateCacheData<SGen4ClipperViewportArrayStateCacheKey,
                                                       CGen4ClipperViewportStateCacheData, true>;
extern template class CGen4ViewportArrayStateCacheData<SGen4StripsFansViewportArrayStateCacheKey,
                                                       CGen4StripsFansViewportStateCacheData, true>;
extern template class CGen4ViewportArrayStateCacheData<
    SGen4ColorCalculatorViewportArrayStateCacheKey, CGen4ColorCalculatorViewportStateCacheData,
    false>;

#define GFX_GEN4_VIEWPORT_ARRAY_ENTRY(Entry, Key, Element, MissingBitWithoutRecord)                \
    class Entry final                                                                              \
        : public CGen4ViewportArrayStateCacheData<Key, Element, MissingBitWithoutRecord>           \
    {                                                                                              \
    public:                                                                                        \
        Entry(CStateProcessorCache* cache, const Key& key)                                         \
            : CGen4ViewportArrayStateCacheData<Key, Element, MissingBitWithoutRecord>(cache, key)  \
        {                                                                                          \
        }                                                                                          \
        GFX_STATE_CACHE_ENTRY_LIFETIME(Entry, Key)                                                 \
    };

GFX_GEN4_VIEWPORT_ARRAY_ENTRY(CGen4ClipperViewportArrayStateCacheData,
                              SGen4ClipperViewportArrayStateCacheKey,
                              CGen4ClipperViewportStateCacheData, true)
GFX_GEN4_VIEWPORT_ARRAY_ENTRY(CGen4StripsFansViewportArrayStateCacheData,
                              SGen4StripsFansViewportArrayStateCacheKey,
                              CGen4StripsFansViewportStateCacheData, true)
GFX_GEN4_VIEWPORT_ARRAY_ENTRY(CGen4ColorCalculatorViewportArrayStateCacheData,
                              SGen4ColorCalculatorViewportArrayStateCacheKey,
                              CGen4ColorCalculatorViewportStateCacheData, false)

#undef GFX_GEN4_VIEWPORT_ARRAY_ENTRY
} // namespace GHAL3D
