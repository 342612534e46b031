// CGen4ClipperUnitStateCacheData.cpp: the clipper unit record: its references, the setters
// that build it and its neutral form without a kernel.
#include "GHAL3D/gen4/state/entries/CGen4ClipperUnitStateCacheData.h"

#include "G4HDL/DebugHooks.h"
#include "GHAL3D/CContext.h"
#include "GHAL3D/gen4/state/processor/CGen4PrivateStateProcessor.h"
#include "GHAL3D/gen4/state/cache/CGen4StateProcessorCache.h"

namespace GHAL3D
{
namespace
{
// Clip modes of the record: the override's and the neutral record's.
constexpr unsigned int kOverrideClipMode = 1;
// Used only when the key has no kernel. The clip mode override is not consulted in that case, so a
// key with a nonzero override and kernel handle 0 still gets mode 3.
constexpr unsigned int kNeutralClipMode = 3;
} // namespace

// Takes no references: the kernel, scratch space and viewport array pointers are filled by Build,
// from the handles in the key.
CGen4ClipperUnitStateCacheData::CGen4ClipperUnitStateCacheData(
    CStateProcessorCache* cache, const SGen4ClipperUnitStateCacheKey& key)
    : CGen4FixedFunctionUnitStateCacheData(cache, key)
{
    PlaceInGeneralStateHeap(G4HDL::HWCAPS_CLIP_UNIT_STATE_ALIGNMENT);
}

// Gives back what Build referenced, each entry through the cache it came from, then frees the
// record. Without a cache manager, ReleaseEntry is handed a null cache.
CGen4ClipperUnitStateCacheData::~CGen4ClipperUnitStateCacheData()
{
    CGen4StateProcessorCache* manager = StateProcessorCache();
    ReleaseEntry(manager != nullptr ? manager->ClipperKernelProgramCache() : nullptr,
                 m_Key.KernelHandle, m_pKernel);
    ReleaseEntry(manager != nullptr ? manager->ScratchSpaceCache() : nullptr,
                 m_Key.ScratchSpaceHandle, m_pScratchSpace);
    ReleaseEntry(manager != nullptr ? manager->ClipperViewportArrayStateCache() : nullptr,
                 m_Key.ViewportArrayHandle, m_pViewportArray);
    FreeRecord();
}

// Activates the entries this record points to before the base class handles the record itself.
void CGen4ClipperUnitStateCacheData::SetIndirectStateActive() const
{
    ActivateEach(m_pKernel, m_pScratchSpace, m_pViewportArray);
    CGen4FixedFunctionUnitStateCacheData::SetIndirectStateActive();
}

// The setters fill the clipper words of the current software state context, and FinishRecord takes
// the record from there. Those words outlive a single build, so a new field has to be set both
// with and without a kernel, or a value from an earlier record could remain.
RETVAL CGen4ClipperUnitStateCacheData::Build(SBuild& build)
{
    CGen4StateProcessorCache* manager = StateProcessorCache();
    CGen4PrivateStateProcessor* sp = Gen4StateProcessor();
    if (manager == nullptr || sp == nullptr || sp->CurrentSWStateContext() == nullptr)
    {
        return RETVAL_UNSUPPORTED;
    }
    const SGen4ClipperUnitStateCacheKey& key = m_Key;

    // Stays 0 without a kernel, so a scratch space handle alone gives a record with a scratch
    // address and a per-thread size of 0.
    unsigned int scratchPerThread = 0;
    if (key.KernelHandle == 0)
    {
        // No clipper kernel: a record that passes everything through.
        sp->SetClipperKernelPointer(nullptr);
        sp->SetClipperBindingTableEntryCount(0);
        // The key's ThreadCount is ignored here; the thread count and the vertex read length take
        // the platform minimum instead.
        sp->SetClipperMaximumThreads(CapsWord(G4HDL::HWCAPS_MIN_CLIP_THREADS));
        sp->SetClipperConstantURBEntryReadLocation(0, 0);
        sp->SetClipperVertexURBEntryReadLocation(
            0, CapsWord(G4HDL::HWCAPS_MIN_VERTEX_URB_READ_LENGTH));
        sp->SetClipperGRFRegisterCount(1);
        sp->SetClipperURBPayloadStartRegister(0);
        sp->SetClipperClipMode(kNeutralClipMode);
        sp->SetClipperStatisticsEnable(false, false);
        sp->SetClipperURBEntryInfo(key.URBEntryCount, key.URBEntryAllocationSize);
    }
    else if (const auto* kernel = Reference(build, manager->ClipperKernelProgramCache(),
                                            key.KernelHandle, m_pKernel))
    {
        sp->SetClipperKernelPointer(AddressOf(kernel));
        const CGen4ClipperKernelProgram* p = kernel->GetData();
        if (p == nullptr)
        {
            // Only the remaining kernel fields are skipped. The scratch space and viewport
            // sections still run, and FinishRecord receives the flag in build.
            build.Missing = true;
        }
        else
        {
            sp->SetClipperBindingTableEntryCount(p->GetBindingTableEntryCount());
            sp->SetClipperMaximumThreads(key.ThreadCount);
            // Offsets and lengths are held to the platform's limits. If the minimum constant
            // length were 1, a key with length 0 would be written as 1.
            sp->SetClipperConstantURBEntryReadLocation(
                ClampToCaps(key.ConstantBufferStart, G4HDL::HWCAPS_MIN_URB_READ_OFFSET,
                            G4HDL::HWCAPS_MAX_URB_READ_OFFSET),
                ClampToCaps(key.ConstantBufferLength, G4HDL::HWCAPS_MIN_CONSTANT_URB_READ_LENGTH,
                            G4HDL::HWCAPS_MAX_CONSTANT_URB_READ_LENGTH));
            sp->SetClipperVertexURBEntryReadLocation(
                ClampToCaps(p->GetURBEntryReadOffset(), G4HDL::HWCAPS_MIN_URB_READ_OFFSET,
                            G4HDL::HWCAPS_MAX_URB_READ_OFFSET),
                ClampToCaps(p->GetURBEntryReadLength(), G4HDL::HWCAPS_MIN_VERTEX_URB_READ_LENGTH,
                            G4HDL::HWCAPS_MAX_VERTEX_URB_READ_LENGTH));
            sp->SetClipperGRFRegisterCount(p->GetGRFRegisterCount());
            sp->SetClipperURBPayloadStartRegister(p->GetURBPayloadStartRegister());
            // The override is a switch, not a mode: any nonzero value, 1 or 5 alike, selects mode
            // 1 in place of the program's own.
            sp->SetClipperClipMode(key.ClipModeOverride != 0 ? kOverrideClipMode
                                                             : p->GetClipStateMode());
            sp->SetClipperStatisticsEnable(key.ClipperStatisticsFlag != 0,
                                           key.GeometryOutputStatisticsFlag != 0);
            sp->SetClipperURBEntryInfo(key.URBEntryCount, key.URBEntryAllocationSize);
            // The size comes from the program but the space from the key, so it is carried to the
            // scratch section below.
            scratchPerThread = p->GetPerThreadScratchSpaceSize();
        }
    }

    if (key.ScratchSpaceHandle == 0)
    {
        // Pointer and size are cleared together, even if the program reported a scratch size.
        sp->SetClipperScratchSpacePointer(nullptr);
        sp->SetClipperScratchSpacePerThread(0);
    }
    else if (const auto* scratch = Reference(build, manager->ScratchSpaceCache(),
                                             key.ScratchSpaceHandle, m_pScratchSpace))
    {
        sp->SetClipperScratchSpacePointer(AddressOf(scratch));
        sp->SetClipperScratchSpacePerThread(scratchPerThread);
    }

    if (key.ViewportArrayHandle == 0)
    {
        sp->SetClipperViewportStatePointer(nullptr);
    }
    else if (const auto* viewports = Reference(build, manager->ClipperViewportArrayStateCache(),
                                               key.ViewportArrayHandle, m_pViewportArray))
    {
        sp->SetClipperViewportStatePointer(AddressOf(viewports));
    }
    // Must follow all the setters, since it is given the words they filled.
    return FinishRecord(build, sp->CurrentSWStateContext()->Hardware.ClipperUnit.DW);
}

// Without a state processor or context, a value-initialized PLATFORM is passed on.
RETVAL CGen4ClipperUnitStateCacheData::DebugIndirectState(const void* state)
{
    const CGen4PrivateStateProcessor* sp = Gen4StateProcessor();
    const CContext* context = sp != nullptr ? sp->Context() : nullptr;
    G4HDL::DebugClipperUnitStateCommand(state,
                                        context != nullptr ? context->Platform() : PLATFORM{});
    return RETVAL_SUCCESS;
}

// Looks the program up by the key's handle, not through m_pKernel, so it does not depend on Build
// having run.
const CGen4KernelProgram* CGen4ClipperUnitStateCacheData::GetProgram() const
{
    const CGen4StateProcessorCache* manager = StateProcessorCache();
    return ProgramOf(manager != nullptr ? manager->ClipperKernelProgramCache() : nullptr,
                     m_Key.KernelHandle);
}
} // namespace GHAL3D
