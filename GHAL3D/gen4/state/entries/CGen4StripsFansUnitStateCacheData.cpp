// CGen4StripsFansUnitStateCacheData.cpp: the strips-and-fans unit record: its references, the
// setters that build it, its neutral form without a setup kernel and the setup kernel's
// overrides.
#include "GHAL3D/gen4/state/entries/CGen4StripsFansUnitStateCacheData.h"

#include <cstring>

#include "G4HDL/DebugHooks.h"
#include "GHAL3D/CContext.h"
#include "GHAL3D/gen4/state/processor/CGen4PrivateStateProcessor.h"
#include "GHAL3D/gen4/state/cache/CGen4StateProcessorCache.h"

namespace GHAL3D
{
namespace
{
// The URB allocation of a record without a setup kernel.
constexpr unsigned int kNeutralURBEntryCount = 1;
constexpr unsigned int kNeutralURBEntrySize = 1;

// What a setup kernel's record overrides: the position-space bit (dword 5 bit 1), dword 6
// bits 28 and 17 (scissor), and a point width of 2 pixels (16 eighths) taken from the state.
constexpr uint32_t kSetupClearedDW5 = 1u << 1;
constexpr uint32_t kSetupClearedDW6 = (1u << 28) | (1u << 17);
constexpr uint32_t kPointWidthField = 0x7FFu;
constexpr uint32_t kPointWidthFromState = 1u << 11;
constexpr uint32_t kSetupPointWidth = 16;

// Patches a finished record in place by way of a local dword array; memcpy makes no demand on the
// type or alignment of the untyped memory. Bits outside the masks go back unchanged.
void ApplySetupKernelOverrides(void* record)
{
    uint32_t dw[CGen4StripsFansUnitStateCacheData::kRecordSize / sizeof(uint32_t)];
    std::memcpy(dw, record, sizeof(dw));
    dw[5] &= ~kSetupClearedDW5;
    dw[6] &= ~kSetupClearedDW6;
    // The old width is masked out before the new one is set, because OR alone would mix them: 8 |
    // 16 is 24 eighths, three pixels. With the mask, 0xA0000008 becomes 0xA0000810, the upper bits
    // kept.
    dw[7] = (dw[7] & ~kPointWidthField) | kSetupPointWidth | kPointWidthFromState;
    std::memcpy(record, dw, sizeof(dw));
}
} // namespace

CGen4StripsFansUnitStateCacheData::CGen4StripsFansUnitStateCacheData(
    CStateProcessorCache* cache, const SGen4StripsFansUnitStateCacheKey& key)
    : CGen4FixedFunctionUnitStateCacheData(cache, key)
{
    PlaceInGeneralStateHeap(G4HDL::HWCAPS_SF_UNIT_STATE_ALIGNMENT);
}

CGen4StripsFansUnitStateCacheData::~CGen4StripsFansUnitStateCacheData()
{
    // Each reference goes back with the cache, handle and pointer that Build took it with. A
    // pointer is still null here if its handle was 0, and a null manager gives null caches.
    CGen4StateProcessorCache* manager = StateProcessorCache();
    ReleaseEntry(manager != nullptr ? manager->SetupKernelProgramCache() : nullptr,
                 m_Key.KernelHandle, m_pKernel);
    ReleaseEntry(manager != nullptr ? manager->ScratchSpaceCache() : nullptr,
                 m_Key.ScratchSpaceHandle, m_pScratchSpace);
    ReleaseEntry(manager != nullptr ? manager->StripsFansViewportArrayStateCache() : nullptr,
                 m_Key.ViewportArrayHandle, m_pViewportArray);
    FreeRecord();
}

void CGen4StripsFansUnitStateCacheData::SetIndirectStateActive() const
{
    ActivateEach(m_pKernel, m_pScratchSpace, m_pViewportArray);
    CGen4FixedFunctionUnitStateCacheData::SetIndirectStateActive();
}

// Runs the setters in three groups, kernel, scratch space and viewport array, then has
// FinishRecord make the record from the strips-and-fans dwords of the current image. The image
// outlives this call, so a zero scratch or viewport handle still writes null over whatever an
// earlier build left there.
RETVAL CGen4StripsFansUnitStateCacheData::Build(SBuild& build)
{
    CGen4StateProcessorCache* manager = StateProcessorCache();
    CGen4PrivateStateProcessor* sp = Gen4StateProcessor();
    // The record's dwords are read through the software state context at the end, so it is tested
    // here, before the first setter changes anything.
    if (manager == nullptr || sp == nullptr || sp->CurrentSWStateContext() == nullptr)
    {
        return RETVAL_UNSUPPORTED;
    }
    const SGen4StripsFansUnitStateCacheKey& key = m_Key;

    // Stays 0 unless a kernel program is found. The scratch group reads it, so the kernel group
    // has to run first.
    unsigned int scratchPerThread = 0;
    if (key.KernelHandle == 0)
    {
        // The key's thread, URB and statistics values are ignored in this branch; the thread count
        // and vertex read length are the capability minimums.
        sp->SetStripsFansKernelPointer(nullptr);
        sp->SetStripsFansBindingTableEntryCount(0);
        sp->SetStripsFansMaximumThreads(CapsWord(G4HDL::HWCAPS_MIN_SF_THREADS));
        sp->SetStripsFansConstantURBEntryReadLocation(0, 0);
        sp->SetStripsFansVertexURBEntryReadLocation(
            0, CapsWord(G4HDL::HWCAPS_MIN_VERTEX_URB_READ_LENGTH));
        sp->SetStripsFansGRFRegisterCount(1);
        sp->SetStripsFansURBPayloadStartRegister(0);
        sp->SetStripsFansStatisticsEnable(false);
        sp->SetStripsFansURBEntryInfo(kNeutralURBEntryCount, kNeutralURBEntrySize);
    }
    else if (const auto* kernel =
                 Reference(build, manager->SetupKernelProgramCache(), key.KernelHandle, m_pKernel))
    {
        sp->SetStripsFansKernelPointer(AddressOf(kernel));
        const CGen4SetupKernelProgram* p = kernel->GetData();
        if (p == nullptr)
        {
            // Marked and not returned: the scratch and viewport groups still run, and FinishRecord
            // receives the flag with the build.
            build.Missing = true;
        }
        else
        {
            sp->SetStripsFansBindingTableEntryCount(p->GetBindingTableEntryCount());
            // The thread count and the read offsets and lengths go through ClampToCaps with the
            // capability words of their minimum and maximum. The binding table and register
            // counts, the payload start and the URB entry values go in just as the program or the
            // key gives them.
            sp->SetStripsFansMaximumThreads(ClampToCaps(
                key.ThreadCount, G4HDL::HWCAPS_MIN_SF_THREADS, G4HDL::HWCAPS_MAX_SF_THREADS));
            sp->SetStripsFansConstantURBEntryReadLocation(
                ClampToCaps(key.ConstantBufferStart, G4HDL::HWCAPS_MIN_URB_READ_OFFSET,
                            G4HDL::HWCAPS_MAX_URB_READ_OFFSET),
                ClampToCaps(key.ConstantBufferLength, G4HDL::HWCAPS_MIN_CONSTANT_URB_READ_LENGTH,
                            G4HDL::HWCAPS_MAX_CONSTANT_URB_READ_LENGTH));
            sp->SetStripsFansVertexURBEntryReadLocation(
                ClampToCaps(key.VertexURBEntryReadOffset, G4HDL::HWCAPS_MIN_URB_READ_OFFSET,
                            G4HDL::HWCAPS_MAX_URB_READ_OFFSET),
                ClampToCaps(p->GetURBEntryReadLength(), G4HDL::HWCAPS_MIN_VERTEX_URB_READ_LENGTH,
                            G4HDL::HWCAPS_MAX_VERTEX_URB_READ_LENGTH));
            sp->SetStripsFansGRFRegisterCount(p->GetGRFRegisterCount());
            sp->SetStripsFansURBPayloadStartRegister(p->GetURBPayloadStartRegister());
            sp->SetStripsFansStatisticsEnable(key.StatisticsFlag != 0);
            sp->SetStripsFansSingleProgramFlow(key.SetupKernelFlag != 0);
            sp->SetStripsFansURBEntryInfo(key.URBEntryCount, key.URBEntryAllocationSize);
            scratchPerThread = p->GetPerThreadScratchSpaceSize();
        }
    }

    if (key.ScratchSpaceHandle == 0)
    {
        sp->SetStripsFansScratchSpacePointer(nullptr);
        sp->SetStripsFansScratchSpacePerThread(0);
    }
    else if (const auto* scratch = Reference(build, manager->ScratchSpaceCache(),
                                             key.ScratchSpaceHandle, m_pScratchSpace))
    {
        sp->SetStripsFansScratchSpacePointer(AddressOf(scratch));
        // The size is the kernel program's, not one read from the scratch entry, so a scratch
        // handle without a setup kernel gives an address with a per-thread size of 0.
        sp->SetStripsFansScratchSpacePerThread(scratchPerThread);
    }

    if (key.ViewportArrayHandle == 0)
    {
        sp->SetStripsFansViewportStatePointer(nullptr);
    }
    else if (const auto* viewports = Reference(build, manager->StripsFansViewportArrayStateCache(),
                                               key.ViewportArrayHandle, m_pViewportArray))
    {
        sp->SetStripsFansViewportStatePointer(AddressOf(viewports));
    }
    const RETVAL result =
        FinishRecord(build, sp->CurrentSWStateContext()->Hardware.StripsFansUnit.DW);
    // Patching waits for success because m_Data is the copy FinishRecord makes, and patching that
    // copy keeps the overrides out of the image later records are built from. Only the flag is
    // tested, so a record without a setup kernel is patched too when the flag is set.
    if (Succeeded(result) && key.SetupKernelFlag != 0)
    {
        ApplySetupKernelOverrides(m_Data);
    }
    return result;
}

RETVAL CGen4StripsFansUnitStateCacheData::DebugIndirectState(const void* state)
{
    const CGen4PrivateStateProcessor* sp = Gen4StateProcessor();
    const CContext* context = sp != nullptr ? sp->Context() : nullptr;
    // Without a state processor or context the hook gets a value-initialized PLATFORM, so the call
    // needs no live context.
    G4HDL::DebugStripsFansUnitStateCommand(state,
                                           context != nullptr ? context->Platform() : PLATFORM{});
    return RETVAL_SUCCESS;
}

const CGen4KernelProgram* CGen4StripsFansUnitStateCacheData::GetProgram() const
{
    // Looks the program up by the key's handle and does not read m_pKernel, so the answer does not
    // depend on Build having taken its reference.
    const CGen4StateProcessorCache* manager = StateProcessorCache();
    return ProgramOf(manager != nullptr ? manager->SetupKernelProgramCache() : nullptr,
                     m_Key.KernelHandle);
}
} // namespace GHAL3D
