// CGen4PipelineStatePointersStateCacheData.cpp: the pipeline entry's references on its unit
// records and the pipelined-pointers command built from their addresses.
#include "GHAL3D/gen4/state/entries/CGen4PipelineStatePointersStateCacheData.h"

#include <cstring>

#include "GHAL3D/gen4/state/processor/CGen4PrivateStateProcessor.h"
#include "GHAL3D/gen4/state/cache/CGen4StateProcessorCache.h"

namespace GHAL3D
{
namespace
{
// How a key handle of 0 is taken.
enum EMPTY_UNIT
{
    EMPTY_UNIT_INCOMPLETE, // the pipeline cannot be built
    EMPTY_UNIT_OFF,        // a zero pointer: the stage is switched off
    EMPTY_UNIT_SKIPPED,    // the field is left as the image holds it
};

// One key word: with acquire a new reference is taken into held; else the held entry while
// its cache lists it under the handle. Returns false when the unit is missing.
template <class Cache, class Setter>
bool PointAtUnit(Cache* cache, unsigned int handle, typename Cache::DataType*& held, bool acquire,
                 EMPTY_UNIT empty, CGen4PrivateStateProcessor* sp, Setter setter)
{
    // A handle of 0 never reaches the cache and leaves held untouched, so it stays null and the
    // destructor has no unit to give back for it. Only EMPTY_UNIT_INCOMPLETE makes this case count
    // as missing.
    if (handle == 0)
    {
        // EMPTY_UNIT_SKIPPED calls no setter, so the command copied later carries whatever the
        // current context's image holds in that field.
        if (empty == EMPTY_UNIT_OFF)
        {
            (sp->*setter)(nullptr);
        }
        return empty != EMPTY_UNIT_INCOMPLETE;
    }
    typename Cache::DataType* unit = nullptr;
    if (cache != nullptr && cache->GetData(handle) != nullptr)
    {
        unit = cache->GetData(handle);
        if (acquire)
        {
            // The reference is taken as soon as the unit is found, before the other units are
            // known. Storing it in held at once lets the destructor release it even when the build
            // fails further on.
            unit->Acquire();
            held = unit;
        }
        else if (unit != held)
        {
            // On a rebuild the cache may list another entry under the same handle. This entry
            // holds no reference on that one, so its address must not go into the command, and the
            // unit counts as missing.
            unit = nullptr;
        }
    }
    if (unit == nullptr)
    {
        return false;
    }
    (sp->*setter)(unit->GetIndirectStatePointer());
    return true;
}

template <class Unit> void Activate(const Unit* unit)
{
    // Null stands for a stage whose handle was 0 or whose unit was not found when the entry was
    // built.
    if (unit != nullptr)
    {
        unit->SetIndirectStateActive();
    }
}
} // namespace

CGen4PipelineStatePointersStateCacheData::~CGen4PipelineStatePointersStateCacheData()
{
    CGen4StateProcessorCache* m = StateProcessorCache();
    ReleaseEntry(m != nullptr ? m->VertexShaderUnitStateCache() : nullptr,
                 m_Key.VertexShaderUnitStateHandle, m_pVertexShader);
    ReleaseEntry(m != nullptr ? m->GeometryShaderUnitStateCache() : nullptr,
                 m_Key.GeometryShaderUnitStateHandle, m_pGeometryShader);
    ReleaseEntry(m != nullptr ? m->ClipperUnitStateCache() : nullptr, m_Key.ClipperUnitStateHandle,
                 m_pClipper);
    ReleaseEntry(m != nullptr ? m->StripsFansUnitStateCache() : nullptr,
                 m_Key.StripsFansUnitStateHandle, m_pStripsFans);
    ReleaseEntry(m != nullptr ? m->WindowerUnitStateCache() : nullptr,
                 m_Key.WindowerUnitStateHandle, m_pWindower);
    ReleaseEntry(m != nullptr ? m->ColorCalculatorUnitStateCache() : nullptr,
                 m_Key.ColorCalculatorUnitStateHandle, m_pColorCalculator);
    CAllocator::Free(m_Data);
    // Cleared because the base destructors still run after this one and must not meet a freed
    // pointer.
    m_Data = nullptr;
}

void CGen4PipelineStatePointersStateCacheData::SetIndirectStateActive() const
{
    Activate(m_pVertexShader);
    Activate(m_pGeometryShader);
    Activate(m_pClipper);
    Activate(m_pStripsFans);
    Activate(m_pWindower);
    Activate(m_pColorCalculator);
    // The qualified name calls the base version directly; an unqualified call would come back to
    // this override without end.
    CGen4HeapStampedStateCacheData::SetIndirectStateActive();
}

RETVAL CGen4PipelineStatePointersStateCacheData::Initialize()
{
    m_DataSize = kCommandSize;
    m_Data = CAllocator::Malloc(kCommandSize);
    // A failed allocation does not return here: Build still runs, takes the references and reports
    // the lack of memory in its own result.
    if (m_Data != nullptr)
    {
        std::memset(m_Data, 0, kCommandSize);
    }
    return Build(true);
}

RETVAL CGen4PipelineStatePointersStateCacheData::Reinitialize()
{
    return Build(false);
}

RETVAL CGen4PipelineStatePointersStateCacheData::Build(bool acquire)
{
    CGen4StateProcessorCache* m = StateProcessorCache();
    CGen4PrivateStateProcessor* sp = Gen4StateProcessor();
    // Tested before any unit is looked up, so this return leaves no reference taken. The context
    // is needed because the finished command is read from its image below.
    if (m == nullptr || sp == nullptr || sp->CurrentSWStateContext() == nullptr)
    {
        return RETVAL_UNSUPPORTED;
    }
    typedef CGen4PrivateStateProcessor P;
    const SGen4PipelineStatePointersStateCacheKey& key = m_Key;
    bool found = true;
    // The &= operator evaluates its right side even when found is already false, so all six units
    // are visited and each one found is referenced. With && a missing vertex shader would leave
    // the other five pointers null.
    found &= PointAtUnit(m->VertexShaderUnitStateCache(), key.VertexShaderUnitStateHandle,
                         m_pVertexShader, acquire, EMPTY_UNIT_INCOMPLETE, sp,
                         &P::SetPipelinedStateVertexShaderPointer);
    found &= PointAtUnit(m->GeometryShaderUnitStateCache(), key.GeometryShaderUnitStateHandle,
                         m_pGeometryShader, acquire, EMPTY_UNIT_OFF, sp,
                         &P::SetPipelinedStateGeometryShaderPointer);
    found &= PointAtUnit(m->ClipperUnitStateCache(), key.ClipperUnitStateHandle, m_pClipper,
                         acquire, EMPTY_UNIT_OFF, sp, &P::SetPipelinedStateClipperPointer);
    found &=
        PointAtUnit(m->StripsFansUnitStateCache(), key.StripsFansUnitStateHandle, m_pStripsFans,
                    acquire, EMPTY_UNIT_SKIPPED, sp, &P::SetPipelinedStateStripsFansPointer);
    found &= PointAtUnit(m->WindowerUnitStateCache(), key.WindowerUnitStateHandle, m_pWindower,
                         acquire, EMPTY_UNIT_SKIPPED, sp, &P::SetPipelinedStateWindowerPointer);
    found &= PointAtUnit(m->ColorCalculatorUnitStateCache(), key.ColorCalculatorUnitStateHandle,
                         m_pColorCalculator, acquire, EMPTY_UNIT_INCOMPLETE, sp,
                         &P::SetPipelinedStateColorCalculatorPointer);
    RETVAL result = 0;
    if (!found)
    {
        result |= RETVAL_UNSUPPORTED;
    }
    if (m_Data == nullptr)
    {
        // Only Initialize tries to allocate, so a null copy means out of memory there. On a
        // rebuild it means there is no command to refresh. A first build with a missing unit and
        // no memory gives 2 | 8 = 10.
        result |= acquire ? RETVAL_OUT_OF_SYSTEM_MEMORY : RETVAL_UNSUPPORTED;
    }
    // Leaving before the copy keeps the old command and the old heap count together, so an entry
    // that was lost goes on reporting itself lost.
    if (result != 0)
    {
        return result;
    }
    // The setters wrote into the context's image, not into m_Data, so the copy has to follow the
    // last of them.
    std::memcpy(m_Data, sp->CurrentSWStateContext()->Hardware.PipelinedPointers.DW, kCommandSize);
    // Stamped only once the copy is done. If the count was 5 here and the heap moves it to 6,
    // IsLost turns true until a successful rebuild stores 6.
    UpdateHeapAllocationNumber();
    return RETVAL_SUCCESS;
}

RETVAL CGen4PipelineStatePointersStateCacheData::DebugIndirectState(const void*)
{
    return RETVAL_SUCCESS;
}
} // namespace GHAL3D
