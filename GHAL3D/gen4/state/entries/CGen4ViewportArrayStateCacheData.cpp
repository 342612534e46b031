// CGen4ViewportArrayStateCacheData.cpp: the viewport arrays' references, record assembly and
// activation.
#include "GHAL3D/gen4/state/entries/CGen4ViewportArrayStateCacheData.h"

#include <cstring>

#include "G4HDL/S3DHardwareCapabilities.h"
#include "GHAL3D/gen4/state/cache/CGen4StateProcessorCache.h"

namespace GHAL3D
{
namespace
{
// The single-viewport cache of each element kind.
CStateCache<SGen4ClipperViewportStateCacheKey, CGen4ClipperViewportStateCacheData>*
ElementCacheOf(const CGen4StateProcessorCache& manager, const CGen4ClipperViewportStateCacheData*)
{
    // The pointer argument is unnamed and not read; its type alone selects the overload, which
    // lets the array template find the right cache from its Element parameter.
    return manager.ClipperViewportStateCache();
}
CStateCache<SGen4StripsFansViewportStateCacheKey, CGen4StripsFansViewportStateCacheData>*
ElementCacheOf(const CGen4StateProcessorCache& manager,
               const CGen4StripsFansViewportStateCacheData*)
{
    return manager.StripsFansViewportStateCache();
}
CStateCache<SGen4ColorCalculatorViewportStateCacheKey, CGen4ColorCalculatorViewportStateCacheData>*
ElementCacheOf(const CGen4StateProcessorCache& manager,
               const CGen4ColorCalculatorViewportStateCacheData*)
{
    return manager.ColorCalculatorViewportStateCache();
}
} // namespace

template <class Key, class Element, bool MissingBitWithoutRecord>
CGen4ViewportArrayStateCacheData<Key, Element, MissingBitWithoutRecord>::
    CGen4ViewportArrayStateCacheData(CStateProcessorCache* cache, const Key& key)
    : CGen4ViewportStateCacheData<Key>(cache, key)
{
    // The base class depends on Key, so its members have to be named through this-> here and
    // below; an unqualified name would not be looked up in it.
    this->PlaceInGeneralStateHeap(G4HDL::HWCAPS_VIEWPORT_STATE_ALIGNMENT);
}

template <class Key, class Element, bool MissingBitWithoutRecord>
CGen4ViewportArrayStateCacheData<Key, Element,
                                 MissingBitWithoutRecord>::~CGen4ViewportArrayStateCacheData()
{
    CElementCache* cache = ElementCache();
    // Runs over the full capacity instead of Count, because an entry refused for too large a count
    // has to be destroyed too. With a count of 3, slots 3 to 15 still hold null.
    for (unsigned int i = 0; i < kGen4ViewportArrayCapacity; ++i)
    {
        this->ReleaseEntry(cache, this->m_Key.Handle[i], m_pViewports[i]);
    }
    CAllocator::Free(this->m_Data);
    this->m_Data = nullptr;
}

template <class Key, class Element, bool MissingBitWithoutRecord>
typename CGen4ViewportArrayStateCacheData<Key, Element, MissingBitWithoutRecord>::CElementCache*
CGen4ViewportArrayStateCacheData<Key, Element, MissingBitWithoutRecord>::ElementCache() const
{
    const CGen4StateProcessorCache* manager = this->StateProcessorCache();
    // The null pointer is a type tag for overload selection and is not dereferenced.
    return manager != nullptr ? ElementCacheOf(*manager, static_cast<const Element*>(nullptr))
                              : nullptr;
}

template <class Key, class Element, bool MissingBitWithoutRecord>
RETVAL CGen4ViewportArrayStateCacheData<Key, Element, MissingBitWithoutRecord>::Initialize()
{
    const unsigned int count = this->m_Key.Count;
    // Checked before the handles are read, since both Handle and m_pViewports end at the capacity
    // and a larger count would index past them.
    if (count > kGen4ViewportArrayCapacity)
    {
        return RETVAL_UNSUPPORTED;
    }
    this->m_DataSize = count * kElementSize;
    unsigned char* record = nullptr;
    if (this->m_DataSize != 0)
    {
        record = static_cast<unsigned char*>(CAllocator::Malloc(this->m_DataSize));
        if (record != nullptr)
        {
            std::memset(record, 0, this->m_DataSize);
        }
    }
    // Stored before the lookups so that the destructor frees the copy whatever Initialize returns.
    this->m_Data = record;
    // An empty array needs no memory, so a null record is a failure only if the size is not 0; a
    // count of 0 ends in success.
    const bool obtained = record != nullptr || this->m_DataSize == 0;

    CElementCache* cache = ElementCache();
    bool missing = false;
    for (unsigned int i = 0; i < count; ++i)
    {
        const unsigned int handle = this->m_Key.Handle[i];
        // A handle of 0 is an empty slot and not a missing entry: its bytes stay zero and the
        // result is unaffected.
        if (handle == 0)
        {
            continue;
        }
        m_pViewports[i] = this->AcquireEntry(cache, handle);
        if (m_pViewports[i] == nullptr)
        {
            // The loop goes on after a miss so that the remaining slots still get their references
            // and records.
            missing = true;
        }
        else if (record != nullptr && m_pViewports[i]->GetData() != nullptr)
        {
            // Slots keep their position even when earlier ones are empty. If an element had 32
            // bytes, slot 2 would start at byte 64. An entry without data leaves zeros here and
            // does not count as missing.
            std::memcpy(record + i * kElementSize, m_pViewports[i]->GetData(), kElementSize);
        }
    }
    if (!obtained)
    {
        // With the template flag set, a miss adds its bit to the memory failure: 8 | 2 gives 10.
        // With the flag false the answer stays 8.
        const RETVAL missingBit = missing && MissingBitWithoutRecord ? RETVAL_UNSUPPORTED : 0u;
        return RETVAL_OUT_OF_SYSTEM_MEMORY | missingBit;
    }
    return missing ? RETVAL_UNSUPPORTED : RETVAL_SUCCESS;
}

template <class Key, class Element, bool MissingBitWithoutRecord>
void CGen4ViewportArrayStateCacheData<Key, Element,
                                      MissingBitWithoutRecord>::SetIndirectStateActive() const
{
    // Null marks slots that were empty, unused or not found. An entry named by two slots is
    // activated twice.
    for (const Element* viewport : m_pViewports)
    {
        if (viewport != nullptr)
        {
            viewport->SetIndirectStateActive();
        }
    }
    CGen4ViewportStateCacheData<Key>::SetIndirectStateActive();
}

// The member definitions live in this source file and the header declares these instances extern,
// so another array kind needs an instantiation here, an extern line there and its own
// ElementCacheOf overload, or it will not link.
template class CGen4ViewportArrayStateCacheData<SGen4ClipperViewportArrayStateCacheKey,
                                                CGen4ClipperViewportStateCacheData, true>;
template class CGen4ViewportArrayStateCacheData<SGen4StripsFansViewportArrayStateCacheKey,
                                                CGen4StripsFansViewportStateCacheData, true>;
template class CGen4ViewportArrayStateCacheData<SGen4ColorCalculatorViewportArrayStateCacheKey,
                                                CGen4ColorCalculatorViewportStateCacheData, false>;
} // namespace GHAL3D
