// CPrivateStateCacheData.h: GHAL3D::CPrivateStateCacheData, the entry layer over a key type
// and a data type: the entry's own copy of its cache key, its data (a record copy, a kernel
// program pointer or a handle) and the byte size of what it places.
//
// A cache finds an entry's node in its key index again through the key copy and the hash
// code of the base, so the copy lives exactly as long as the entry.
#pragma once

#include "GHAL3D/gen4/state/entries/CPublicStateCacheData.h"

namespace GHAL3D
{
template <class Key, class Data> class CPrivateStateCacheData : public CPublicStateCacheData
{
public:
    typedef Key KeyType;
    typedef Data DataType;

    CPrivateStateCacheData(CStateProcessorCache* cache, const Key& key)
        : CPublicStateCacheData(cache), m_Data(), m_Key(key)
    {
    }
    ~CPrivateStateCacheData() override = default;

    const Data& GetData() const { return m_Data; }
    const Data* GetDataPointer() const { return &m_Data; }
    const Key& GetKey() const { return m_Key; }
    unsigned int GetDataSize() const { return m_DataSize; }

protected:
    Data m_Data;
    Key m_Key;
    unsigned int m_DataSize = 0;
};
} // namespace GHAL3D
