// CGen4StateCacheData.h: GHAL3D::CGen4StateCacheData, the Gen4 layer of a state-cache entry
// over its key and data types: typed access to the owning Gen4 cache manager (whose caches
// hold the entries a key names by handle) and to the Gen4 state processor it serves (its
// hardware capability record gives the placement alignments).
//
// The layer adds no field. An entry of a manager that does not serve a Gen4 state processor
// (a test's) sees no state processor: its alignment is then 0, and the memory manager
// refuses such a placement with 2.
#pragma once

#include "G4HDL/Platform.h"
#include "G4HDL/S3DHardwareCapabilities.h"
#include "GHAL3D/api/CIndirectState.h"
#include "GHAL3D/gen4/state/entries/CPrivateStateCacheData.h"

namespace GHAL3D
{
class CGen4PrivateStateProcessor;
class CGen4StateProcessorCache;

// The cache manager as the Gen4 one, or null.
CGen4StateProcessorCache* Gen4StateProcessorCacheOf(CStateProcessorCache* cache);
// The cache manager's state processor as a Gen4 one, or null.
CGen4PrivateStateProcessor* Gen4StateProcessorOf(const CStateProcessorCache* cache);
// Word i of the Gen4 state processor's hardware capability record, 0 without one.
unsigned int Gen4HwCapsWordOf(const CStateProcessorCache* cache, unsigned int word);
// The general-state heap's allocation count of the cache manager's indirect-state memory
// manager (it moves whenever the heap is replaced, grown or lost), 0 without one. Entries that
// write heap addresses into records they do not place compare it to know they are stale.
unsigned long long GeneralStateHeapAllocationCountOf(const CStateProcessorCache* cache);

// What every kernel program's Create takes from the cache manager's state processor and its
// context: the front end's global data, the PLATFORM and the kernel hardware capabilities.
struct SGen4KernelProgramInputs
{
    const void* GlobalData;
    PLATFORM Platform;
    const G4HDL::S3DKernelHardwareCapabilities* Caps;
};
// The inputs of the cache manager's Gen4 state processor: false, with inputs untouched,
// without one or without its context.
bool Gen4KernelProgramInputsOf(const CStateProcessorCache* cache, SGen4KernelProgramInputs& inputs);

template <class Key, class Data>
class CGen4StateCacheData : public CPrivateStateCacheData<Key, Data>
{
public:
    CGen4StateCacheData(CStateProcessorCache* cache, const Key& key)
        : CPrivateStateCacheData<Key, Data>(cache, key)
    {
    }
    ~CGen4StateCacheData() override = default;

    CGen4StateProcessorCache* StateProcessorCache() const
    {
        return Gen4StateProcessorCacheOf(this->m_pStateProcessorCache);
    }
    CGen4PrivateStateProcessor* Gen4StateProcessor() const
    {
        return Gen4StateProcessorOf(this->m_pStateProcessorCache);
    }

protected:
    // Placement of an entry whose data is its record copy (null: a block of zeros): the copy
    // of the data size in a new region; and after a loss, Reinitialize (a failure stops it,
    // its word unchanged) and the copy placed again.
    RETVAL PlaceRecord() { return this->CreateIndirectState(this->m_Data, this->m_DataSize); }
    RETVAL PlaceRecordAgain()
    {
        const RETVAL result = this->Reinitialize();
        if (!Succeeded(result))
        {
            return result;
        }
        return this->RecreateIndirectState(this->m_Data, this->m_DataSize);
    }

    // What an entry that places its data sets at construction: the general-state heap, the
    // alignment of the capability word, the indirect flag.
    void PlaceInGeneralStateHeap(unsigned int alignmentWord)
    {
        this->m_IndirectStateType = INDIRECT_STATE_TYPE_GENERAL;
        this->m_Alignment = Gen4HwCapsWordOf(this->m_pStateProcessorCache, alignmentWord);
        this->m_IsIndirectState = true;
    }
};
} // namespace GHAL3D
