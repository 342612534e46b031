// CGen4ColorCalculatorUnitStateCacheData.cpp: the colour-calculator unit record: its viewport
// reference and statistics bit over the image the API setters wrote.
#include "GHAL3D/gen4/state/entries/CGen4ColorCalculatorUnitStateCacheData.h"

#include "G4HDL/DebugHooks.h"
#include "GHAL3D/gen4/state/processor/CGen4PrivateStateProcessor.h"
#include "GHAL3D/gen4/state/cache/CGen4StateProcessorCache.h"

namespace GHAL3D
{
// Builds the colour-calculator unit record by finishing the state processor's current unit image
// and copying it out. On a build with Acquire set, Build takes a reference on the viewport array
// the key names and keeps it in m_pViewportArray; a rebuild only checks that the held entry is
// still listed, then writes its address again. Activation and the destructor work on that same
// held pointer, so it must stay set for as long as the entry lives.
CGen4ColorCalculatorUnitStateCacheData::CGen4ColorCalculatorUnitStateCacheData(
    CStateProcessorCache* cache, const SGen4ColorCalculatorUnitStateCacheKey& key)
    : CGen4FixedFunctionUnitStateCacheData(cache, key)
{
    PlaceInGeneralStateHeap(G4HDL::HWCAPS_CC_UNIT_STATE_ALIGNMENT);
}

CGen4ColorCalculatorUnitStateCacheData::~CGen4ColorCalculatorUnitStateCacheData()
{
    CGen4StateProcessorCache* manager = StateProcessorCache();
    ReleaseEntry(manager != nullptr ? manager->ColorCalculatorViewportArrayStateCache() : nullptr,
                 m_Key.ViewportArrayHandle, m_pViewportArray);
    FreeRecord();
}

void CGen4ColorCalculatorUnitStateCacheData::SetIndirectStateActive() const
{
    ActivateEach(m_pViewportArray);
    CGen4FixedFunctionUnitStateCacheData::SetIndirectStateActive();
}

RETVAL CGen4ColorCalculatorUnitStateCacheData::Build(SBuild& build)
{
    CGen4StateProcessorCache* manager = StateProcessorCache();
    CGen4PrivateStateProcessor* sp = Gen4StateProcessor();
    if (manager == nullptr || sp == nullptr || sp->CurrentSWStateContext() == nullptr)
    {
        return RETVAL_UNSUPPORTED;
    }
    sp->SetColorCalculatorStatisticsEnable(m_Key.StatisticsFlag != 0);
    // Handle 0 is a valid key and writes a null pointer. A handle that names no entry skips both
    // setters, so the shared image keeps its earlier address; FinishRecord then sees Missing and
    // returns 2 without copying that image.
    if (m_Key.ViewportArrayHandle == 0)
    {
        sp->SetColorCalculatorViewportStatePointer(nullptr);
    }
    else if (const auto* viewports =
                 Reference(build, manager->ColorCalculatorViewportArrayStateCache(),
                           m_Key.ViewportArrayHandle, m_pViewportArray))
    {
        sp->SetColorCalculatorViewportStatePointer(AddressOf(viewports));
    }
    return FinishRecord(build, sp->CurrentSWStateContext()->Hardware.ColorCalculatorUnit.DW);
}

RETVAL CGen4ColorCalculatorUnitStateCacheData::DebugIndirectState(const void* state)
{
    G4HDL::DebugColorCalculatorUnitStateCommand(state);
    return RETVAL_SUCCESS;
}

const CGen4KernelProgram* CGen4ColorCalculatorUnitStateCacheData::GetProgram() const
{
    return nullptr;
}
} // namespace GHAL3D
