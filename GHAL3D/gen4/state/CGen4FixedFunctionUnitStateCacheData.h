// CGen4FixedFunctionUnitStateCacheData.h: GHAL3D::CGen4FixedFunctionUnitStateCacheData, the
// layer of the six unit-state entries (vertex shader, geometry shader, clipper, strips and
// fans, windower, colour calculator) over the unit's key type.
//
// A unit-state entry's Initialize builds its record copy (the data) and sets its byte size;
// this layer places that copy in the general-state heap, and after the heap lost it brings
// the record up to date first (Reinitialize: the record holds the places of the kernels,
// scratch blocks and arrays it names, which may have moved with the same heap) and then
// places it again. Every word of the callees comes back unchanged.
#pragma once

#include "GHAL3D/gen4/state/CGen4StateCacheData.h"

namespace GHAL3D
{
class CGen4KernelProgram;

template <class Key>
class CGen4FixedFunctionUnitStateCacheData : public CGen4StateCacheData<Key, void*>
{
public:
    CGen4FixedFunctionUnitStateCacheData(CStateProcessorCache* cache, const Key& key)
        : CGen4StateCacheData<Key, void*>(cache, key)
    {
    }
    ~CGen4FixedFunctionUnitStateCacheData() override = default;

    // CreateIndirectState of the record copy and its size.
    RETVAL Allocate() override { return this->PlaceRecord(); }
    // Reinitialize; on success RecreateIndirectState of the record copy.
    RETVAL Reallocate() override { return this->PlaceRecordAgain(); }
    // The kernel program the unit runs: the program of the kernel entry the key names, null
    // without one (the colour calculator runs none).
    virtual const CGen4KernelProgram* GetProgram() const = 0;
};
} // namespace GHAL3D
