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

#include <cstring>

#include "GHAL3D/allocator"
#include "GHAL3D/gen4/state/entries/CGen4StateCacheData.h"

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

    // The record copy of the entry's size, then the build with new references: Build's word.
    RETVAL Initialize() override
    {
        AllocateRecord(RecordSize());
        SBuild build{true, false};
        return Build(build);
    }
    // The build again into the same copy, without new references: 1; 2 when a referenced
    // entry is missing (the record stays as it was).
    RETVAL Reinitialize() override
    {
        SBuild build{false, false};
        return Build(build);
    }

protected:
    // The builder of a record: Initialize allocates the copy and takes the references,
    // Reinitialize does neither. Missing notes a handle that names no entry (or a kernel
    // entry without its program); the steps after it still run.
    struct SBuild
    {
        bool Acquire;
        bool Missing;
    };

    // The unit's record size in bytes.
    virtual unsigned int RecordSize() const = 0;
    // The unit's setters over the current image, with the references the key names, then
    // FinishRecord.
    virtual RETVAL Build(SBuild& build) = 0;

    // Marks each referenced entry (null: none) in use.
    template <class... Entries> static void ActivateEach(const Entries*... entries)
    {
        ((entries != nullptr ? entries->SetIndirectStateActive() : void()), ...);
    }
    // The program of the kernel entry the handle names in the cache, null without one.
    template <class Cache>
    static const CGen4KernelProgram* ProgramOf(const Cache* cache, unsigned int handle)
    {
        const auto* kernel = cache != nullptr && handle != 0 ? cache->GetData(handle) : nullptr;
        return kernel != nullptr ? kernel->GetData() : nullptr;
    }

    // The zeroed record copy of size bytes (the size set either way): false without memory.
    bool AllocateRecord(unsigned int size)
    {
        this->m_DataSize = size;
        this->m_Data = CAllocator::Malloc(size);
        if (this->m_Data == nullptr)
        {
            return false;
        }
        std::memset(this->m_Data, 0, size);
        return true;
    }

    // The entry a key handle names, for a build: with Acquire a new reference taken and kept
    // in held; else the held entry while its cache still lists it under the handle. Handle 0
    // gives null; a handle that names no entry gives null and notes it missing.
    template <class Cache>
    static typename Cache::DataType* Reference(SBuild& build, Cache* cache, unsigned int handle,
                                               typename Cache::DataType*& held)
    {
        if (handle == 0)
        {
            return nullptr;
        }
        typename Cache::DataType* entry = nullptr;
        if (build.Acquire)
        {
            held = CPublicStateCacheData::AcquireEntry(cache, handle);
            entry = held;
        }
        else if (cache != nullptr && held != nullptr && cache->GetData(handle) == held)
        {
            entry = held;
        }
        if (entry == nullptr)
        {
            build.Missing = true;
        }
        return entry;
    }

    // The heap address a record holds for a referenced entry: null without one.
    static const void* AddressOf(const CPublicStateCacheData* entry)
    {
        return entry != nullptr ? entry->GetIndirectStatePointer() : nullptr;
    }

    static unsigned int Clamp(unsigned int value, unsigned int lower, unsigned int upper)
    {
        const unsigned int capped = value < upper ? value : upper;
        return capped > lower ? capped : lower;
    }
    unsigned int CapsWord(unsigned int word) const
    {
        return Gen4HwCapsWordOf(this->m_pStateProcessorCache, word);
    }
    // The value held to the range of two capability words, the maximum applied first.
    unsigned int ClampToCaps(unsigned int value, unsigned int minWord, unsigned int maxWord) const
    {
        return Clamp(value, CapsWord(minWord), CapsWord(maxWord));
    }

    // The result of a build: Initialize's 1, with 2 for a missing reference and 8 without the
    // record copy (bit 0 only with neither); Reinitialize's 1 or 2. With bit 0 the unit image
    // is copied into the record copy.
    RETVAL FinishRecord(const SBuild& build, const void* image)
    {
        RETVAL result = 0;
        if (build.Missing)
        {
            result |= RETVAL_UNSUPPORTED;
        }
        if (this->m_Data == nullptr)
        {
            result |= build.Acquire ? RETVAL_OUT_OF_SYSTEM_MEMORY : RETVAL_UNSUPPORTED;
        }
        if (result != 0)
        {
            return result;
        }
        std::memcpy(this->m_Data, image, this->m_DataSize);
        return RETVAL_SUCCESS;
    }

    // Frees the record copy (the destructors, after their releases).
    void FreeRecord()
    {
        CAllocator::Free(this->m_Data);
        this->m_Data = nullptr;
    }
};
} // namespace GHAL3D
