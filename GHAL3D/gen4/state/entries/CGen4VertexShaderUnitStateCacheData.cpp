// CGen4VertexShaderUnitStateCacheData.cpp: the vertex-shader unit record: its references, the
// setters that build it and the clamps of its thread and URB read fields.
#include "GHAL3D/gen4/state/entries/CGen4VertexShaderUnitStateCacheData.h"

#include "G4HDL/DebugHooks.h"
#include "GHAL3D/gen4/state/processor/CGen4PrivateStateProcessor.h"
#include "GHAL3D/gen4/state/cache/CGen4StateProcessorCache.h"

namespace GHAL3D
{
// Construction fixes the placement and its alignment but takes no reference. The kernel, scratch
// and sampler pointers stay null until Build looks up the key's handles.
CGen4VertexShaderUnitStateCacheData::CGen4VertexShaderUnitStateCacheData(
    CStateProcessorCache* cache, const SGen4VertexShaderUnitStateCacheKey& key)
    : CGen4FixedFunctionUnitStateCacheData(cache, key)
{
    PlaceInGeneralStateHeap(G4HDL::HWCAPS_VS_UNIT_STATE_ALIGNMENT);
}

// Each release pairs a handle of the key with the pointer Build stored for it. A pointer is null
// where the handle was 0, named no entry, or Build returned before the lookups.
CGen4VertexShaderUnitStateCacheData::~CGen4VertexShaderUnitStateCacheData()
{
    CGen4StateProcessorCache* manager = StateProcessorCache();
    ReleaseEntry(manager != nullptr ? manager->VertexShaderKernelProgramCache() : nullptr,
                 m_Key.KernelHandle, m_pKernel);
    ReleaseEntry(manager != nullptr ? manager->ScratchSpaceCache() : nullptr,
                 m_Key.ScratchSpaceHandle, m_pScratchSpace);
    ReleaseEntry(manager != nullptr ? manager->SamplerArrayStateCache() : nullptr,
                 m_Key.SamplerArrayHandle, m_pSamplerArray);
    FreeRecord();
}

void CGen4VertexShaderUnitStateCacheData::SetIndirectStateActive() const
{
    ActivateEach(m_pKernel, m_pScratchSpace, m_pSamplerArray);
    CGen4FixedFunctionUnitStateCacheData::SetIndirectStateActive();
}

// Works in three independent sections (kernel, scratch space, samplers) that write into the
// current context's image, which FinishRecord then receives. The image still holds what earlier
// setter calls left there, so a handle of 0 has to write null pointers and zero counts explicitly;
// skipping that would carry another record's addresses into this one.
RETVAL CGen4VertexShaderUnitStateCacheData::Build(SBuild& build)
{
    CGen4StateProcessorCache* manager = StateProcessorCache();
    CGen4PrivateStateProcessor* sp = Gen4StateProcessor();
    // This return comes before the first lookup, so no reference is held and the destructor finds
    // null pointers.
    if (manager == nullptr || sp == nullptr || sp->CurrentSWStateContext() == nullptr)
    {
        return RETVAL_UNSUPPORTED;
    }
    const SGen4VertexShaderUnitStateCacheKey& key = m_Key;

    // Kernel.
    unsigned int scratchPerThread = 0;
    // There are three outcomes: a handle of 0 writes the values without a kernel, a found entry
    // writes its program's values, and a handle that names no entry enters neither branch and
    // leaves the kernel fields of the image as they were.
    if (key.KernelHandle == 0)
    {
        sp->SetVertexShaderKernelPointer(nullptr);
        sp->SetVertexShaderBindingTableEntryCount(0);
        // The URB entry values come from the key and not from a program, so they are set with and
        // without a kernel.
        sp->SetVertexShaderURBEntryInfo(key.URBEntryCount, key.URBEntryAllocationSize);
    }
    else if (const auto* kernel = Reference(build, manager->VertexShaderKernelProgramCache(),
                                            key.KernelHandle, m_pKernel))
    {
        sp->SetVertexShaderKernelPointer(AddressOf(kernel));
        const CGen4KernelProgram* p = kernel->GetData();
        if (p == nullptr)
        {
            // The reference is already stored in m_pKernel at this point and is kept; the flag
            // just stops the record from being copied.
            build.Missing = true;
        }
        else
        {
            sp->SetVertexShaderBindingTableEntryCount(p->GetBindingTableEntryCount());
            // The clamp changes the record and not the key. If the limits were 1 and 32, a key
            // value of 0 would be written as 1 and 40 as 32.
            sp->SetVertexShaderMaximumThreads(ClampToCaps(
                key.ThreadCount, G4HDL::HWCAPS_MIN_VS_THREADS, G4HDL::HWCAPS_MAX_VS_THREADS));
            // The constant range is taken from the key, while the vertex range below comes from
            // the compiled program; both pass the same offset limits but different length limits.
            sp->SetVertexShaderConstantURBEntryReadLocation(
                ClampToCaps(key.ConstantBufferStart, G4HDL::HWCAPS_MIN_URB_READ_OFFSET,
                            G4HDL::HWCAPS_MAX_URB_READ_OFFSET),
                ClampToCaps(key.ConstantBufferLength, G4HDL::HWCAPS_MIN_CONSTANT_URB_READ_LENGTH,
                            G4HDL::HWCAPS_MAX_CONSTANT_URB_READ_LENGTH));
            sp->SetVertexShaderVertexURBEntryReadLocation(
                ClampToCaps(p->GetURBEntryReadOffset(), G4HDL::HWCAPS_MIN_URB_READ_OFFSET,
                            G4HDL::HWCAPS_MAX_URB_READ_OFFSET),
                ClampToCaps(p->GetURBEntryReadLength(), G4HDL::HWCAPS_MIN_VERTEX_URB_READ_LENGTH,
                            G4HDL::HWCAPS_MAX_VERTEX_URB_READ_LENGTH));
            sp->SetVertexShaderGRFRegisterCount(p->GetGRFRegisterCount());
            sp->SetVertexShaderURBPayloadStartRegister(p->GetURBPayloadStartRegister());
            sp->SetVertexShaderURBEntryInfo(key.URBEntryCount, key.URBEntryAllocationSize);
            sp->SetVertexShaderStackOverflow(p->GetNeedsSystemThread());
            sp->SetVertexShaderSoftwareExceptionEnable(p->GetNeedsSystemThread());
            // Carried down to the scratch section, which is why the kernel section has to run
            // first.
            scratchPerThread = p->GetPerThreadScratchSpaceSize();
        }
    }

    // Scratch space.
    if (key.ScratchSpaceHandle == 0)
    {
        sp->SetVertexShaderScratchSpacePointer(nullptr);
        sp->SetVertexShaderScratchSpacePerThread(0);
    }
    else if (const auto* scratch = Reference(build, manager->ScratchSpaceCache(),
                                             key.ScratchSpaceHandle, m_pScratchSpace))
    {
        sp->SetVertexShaderScratchSpacePointer(AddressOf(scratch));
        // The size is still 0 when the kernel handle is 0 or its program is missing, even though
        // the scratch pointer is set.
        sp->SetVertexShaderScratchSpacePerThread(scratchPerThread);
    }

    // Samplers.
    if (key.SamplerArrayHandle == 0)
    {
        sp->SetVertexShaderSamplerStatePointer(nullptr);
        sp->SetVertexShaderSamplerCount(0);
    }
    else if (const auto* samplers = Reference(build, manager->SamplerArrayStateCache(),
                                              key.SamplerArrayHandle, m_pSamplerArray))
    {
        sp->SetVertexShaderSamplerStatePointer(AddressOf(samplers));
        // The count is read from the sampler entry's own key, so it matches the array the pointer
        // refers to.
        sp->SetVertexShaderSamplerCount(samplers->GetKey().Count);
    }

    // Testing m_Data here means the record memory must have been requested before Build runs. With
    // a missing entry or no memory, the enable bit of the image is left alone.
    if (!build.Missing && m_Data != nullptr)
    {
        sp->SetVertexShaderVertexCacheEnable(true);
    }
    // Has to come after the last setter, since the words handed over are the finished image.
    return FinishRecord(build, sp->CurrentSWStateContext()->Hardware.VertexShaderUnit.DW);
}

RETVAL CGen4VertexShaderUnitStateCacheData::DebugIndirectState(const void* state)
{
    G4HDL::DebugVertexShaderUnitStateCommand(state);
    return RETVAL_SUCCESS;
}

// Looks the program up by handle in the cache and does not use m_pKernel, so the answer does not
// depend on Build having run.
const CGen4KernelProgram* CGen4VertexShaderUnitStateCacheData::GetProgram() const
{
    const CGen4StateProcessorCache* manager = StateProcessorCache();
    return ProgramOf(manager != nullptr ? manager->VertexShaderKernelProgramCache() : nullptr,
                     m_Key.KernelHandle);
}
} // namespace GHAL3D
