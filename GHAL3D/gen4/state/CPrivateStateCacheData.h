// CPrivateStateCacheData.h: GHAL3D::CPrivateStateCacheData, the layer of a state-cache entry
// that holds what the entry caches (its data) beside its own copy of the key it is found by.
//
// One instance exists per key type and data type: for a kernel-program entry the data is the
// kernel program, which the state processor reads through the kernel program's getters once
// the kernel-program lookup has chosen the entry; for a hardware record it is the entry's own
// copy of the record; for a resource entry a surface-state handle.
//
// Only the data layer is here: the entry's life (reference count, owning cache) and its
// placement in an indirect-state heap belong to the entry base below it, which the entry
// classes bring.
#pragma once

namespace GHAL3D
{
template <class TKey, class TData> class CPrivateStateCacheData
{
public:
    // The data starts value-initialised (null, 0); the key is copied whole.
    explicit CPrivateStateCacheData(const TKey& key) : m_Data(), m_Key(key), m_DataSize(0) {}
    virtual ~CPrivateStateCacheData() = default;
    CPrivateStateCacheData(const CPrivateStateCacheData&) = delete;
    CPrivateStateCacheData& operator=(const CPrivateStateCacheData&) = delete;

    // What the entry holds.
    const TData& GetData() const { return m_Data; }
    const TData* GetDataPointer() const { return &m_Data; }
    // The entry's copy of its key; kernel programs keep a pointer into it, so it lives as long
    // as the entry.
    const TKey& GetKey() const { return m_Key; }
    // The bytes the entry places in its heap.
    unsigned int GetDataSize() const { return m_DataSize; }

protected:
    TData m_Data;
    TKey m_Key;
    unsigned int m_DataSize;
};
} // namespace GHAL3D
