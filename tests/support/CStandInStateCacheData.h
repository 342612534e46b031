// CStandInStateCacheData.h: GHAL3D::CStandInStateCacheData and GHAL3D::SStandInStateCacheKey,
// a test entry class and key type for driving the generic caches and the cache manager
// without building real records.
//
// A stand-in key is a packed record of the row's key size, compared whole; a stand-in entry
// keeps its key and data and builds and places nothing: Initialize, Allocate and Reallocate
// succeed, IsLost is false. So the cache of such a row works in every respect that does not
// depend on the record (handles, capacity, eviction, lookups), and tests can drive the cache
// manager before the entries exist.
//
// Construct: when set, Create makes its entry through this function in place of a plain
// stand-in; tests use it to put entries of their own classes (derived from the stand-in) in
// a row's cache. It belongs to the row's types alone, so rows never share it.
#pragma once

#include <cstdint>

#include "GHAL3D/ObjectLifetime.h"
#include "GHAL3D/gen4/state/entries/CPrivateStateCacheData.h"
#include "GHAL3D/gen4/state/keys/SStateCacheKey.h"

namespace GHAL3D
{
// Size bytes without alignment padding; Row keeps the rows' types apart.
template <unsigned int Row, unsigned int Size> struct SStandInStateCacheKey
{
    unsigned char Bytes[Size];

    GFX_STATE_CACHE_KEY_EQUALITY(SStandInStateCacheKey)
};

template <class Key, class Data = void*>
class CStandInStateCacheData : public CPrivateStateCacheData<Key, Data>
{
public:
    typedef CStandInStateCacheData* (*PFNCONSTRUCT)(CStateProcessorCache* cache, const Key& key);
    static inline PFNCONSTRUCT Construct = nullptr;

    // The entry with the cache's reference, by the object convention: Initialize's result,
    // 8 with entry null when it cannot be allocated.
    static RETVAL Create(CStateProcessorCache* cache, const Key& key,
                         CStandInStateCacheData*& entry)
    {
        return CompleteCreate(Construct != nullptr ? Construct(cache, key)
                                                   : new CStandInStateCacheData(cache, key),
                              entry);
    }
    static void Delete(CStandInStateCacheData*& entry) { DeleteObject(entry); }

    CStandInStateCacheData(CStateProcessorCache* cache, const Key& key)
        : CPrivateStateCacheData<Key, Data>(cache, key)
    {
    }
    ~CStandInStateCacheData() override = default;

    // Final, so that a cache's lookup of a stand-in row reads the flags inline.
    bool IsLost() const final { return CPublicStateCacheData::IsLost(); }
    RETVAL Allocate() override { return RETVAL_SUCCESS; }
    RETVAL Reallocate() override { return RETVAL_SUCCESS; }
    RETVAL Initialize() override { return RETVAL_SUCCESS; }
    RETVAL Reinitialize() override { return RETVAL_SUCCESS; }
    RETVAL DebugIndirectState(const void*) override { return RETVAL_SUCCESS; }
};
} // namespace GHAL3D
