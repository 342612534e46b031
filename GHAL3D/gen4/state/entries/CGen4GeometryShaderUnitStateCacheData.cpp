// CGen4GeometryShaderUnitStateCacheData.cpp: the geometry-shader unit record: its references,
// the setters that build it and its rendering enable.
#include "GHAL3D/gen4/state/entries/CGen4GeometryShaderUnitStateCacheData.h"

#include "G4HDL/DebugHooks.h"
#include "GHAL3D/CContext.h"
#include "GHAL3D/GhalInterface.h"
#include "GHAL3D/gen4/state/processor/CGen4PrivateStateProcessor.h"
#include "GHAL3D/gen4/state/cache/CGen4StateProcessorCache.h"

namespace GHAL3D
{
namespace
{
// The workaround that lets a rebuilt record keep rendering on while the kernel writes no
// stream index.
constexpr unsigned int kRenderingWaByte = 38;
constexpr unsigned char kRenderingWaMask = 0x10;
// Passed as the maximum index, so indices 0 to 15 make 16 viewports.
constexpr unsigned int kMaximumViewportIndex = 15;
} // namespace

CGen4GeometryShaderUnitStateCacheData::CGen4GeometryShaderUnitStateCacheData(
    CStateProcessorCache* cache, const SGen4GeometryShaderUnitStateCacheKey& key)
    : CGen4FixedFunctionUnitStateCacheData(cache, key)
{
    PlaceInGeneralStateHeap(G4HDL::HWCAPS_GS_UNIT_STATE_ALIGNMENT);
}

// Each release pairs the key's handle with the pointer that Build stored from Acquire. A pointer
// is still null if its handle was 0 or Build returned before reaching it. Without a manager the
// cache argument is null.
CGen4GeometryShaderUnitStateCacheData::~CGen4GeometryShaderUnitStateCacheData()
{
    CGen4StateProcessorCache* manager = StateProcessorCache();
    ReleaseEntry(manager != nullptr ? manager->GeometryShaderKernelProgramCache() : nullptr,
                 m_Key.KernelHandle, m_pKernel);
    ReleaseEntry(manager != nullptr ? manager->ScratchSpaceCache() : nullptr,
                 m_Key.ScratchSpaceHandle, m_pScratchSpace);
    ReleaseEntry(manager != nullptr ? manager->SamplerArrayStateCache() : nullptr,
                 m_Key.SamplerArrayHandle, m_pSamplerArray);
    FreeRecord();
}

void CGen4GeometryShaderUnitStateCacheData::SetIndirectStateActive() const
{
    // Null pointers are skipped, so an entry without scratch space or samplers needs no special
    // case.
    ActivateEach(m_pKernel, m_pScratchSpace, m_pSamplerArray);
    CGen4FixedFunctionUnitStateCacheData::SetIndirectStateActive();
}

// Runs both for the first build and after a heap loss. In both cases it writes the setters into
// the state processor's current image, then copies the image out, so nothing else may change that
// unit image in between. A missing reference doesn't stop the later steps; it only keeps
// FinishRecord from copying.
RETVAL CGen4GeometryShaderUnitStateCacheData::Build(SBuild& build)
{
    CGen4StateProcessorCache* manager = StateProcessorCache();
    CGen4PrivateStateProcessor* sp = Gen4StateProcessor();
    if (manager == nullptr || sp == nullptr || sp->CurrentSWStateContext() == nullptr)
    {
        return RETVAL_UNSUPPORTED;
    }
    const SGen4GeometryShaderUnitStateCacheKey& key = m_Key;

    // Stays 0 unless a kernel with a program is found, because the per-thread size comes from the
    // program and not from the key. The kernel block must therefore run before the scratch block.
    unsigned int scratchPerThread = 0;
    if (key.KernelHandle == 0)
    {
        // Only the pointer is cleared here; the other kernel-dependent fields keep what the image
        // already held.
        sp->SetGeometryShaderKernelPointer(nullptr);
    }
    else if (const auto* kernel = Reference(build, manager->GeometryShaderKernelProgramCache(),
                                            key.KernelHandle, m_pKernel))
    {
        // The address is read anew on each build, since the kernel may have been placed elsewhere
        // after a heap loss.
        sp->SetGeometryShaderKernelPointer(AddressOf(kernel));
        const CGen4GeometryShaderKernelProgram* p = kernel->GetData();
        if (p == nullptr)
        {
            // A kernel entry can exist without its program. Marking it missing makes the build
            // return 2, although the entry's address is already in the image.
            build.Missing = true;
        }
        else
        {
            sp->SetGeometryShaderBindingTableEntryCount(p->GetBindingTableEntryCount());
            sp->SetGeometryShaderDiscardAdjacency(p->GetDiscardAdjacency());
            sp->SetGeometryShaderReorderEnable(p->GetReorderEnable());
            sp->SetGeometryShaderMaximumVPIndex(kMaximumViewportIndex);
            sp->SetGeometryShaderMaximumThreads(key.ThreadCount);
            // Offset and length come from the key here, while the vertex read below takes them
            // from the program. Both are held to the capability limits: if a length's limits were
            // 1 and 8, a length of 12 would become 8 and 0 would become 1.
            sp->SetGeometryShaderConstantURBEntryReadLocation(
                ClampToCaps(key.ConstantBufferStart, G4HDL::HWCAPS_MIN_URB_READ_OFFSET,
                            G4HDL::HWCAPS_MAX_URB_READ_OFFSET),
                ClampToCaps(key.ConstantBufferLength, G4HDL::HWCAPS_MIN_CONSTANT_URB_READ_LENGTH,
                            G4HDL::HWCAPS_MAX_CONSTANT_URB_READ_LENGTH));
            sp->SetGeometryShaderVertexURBEntryReadLocation(
                ClampToCaps(p->GetURBEntryReadOffset(), G4HDL::HWCAPS_MIN_URB_READ_OFFSET,
                            G4HDL::HWCAPS_MAX_URB_READ_OFFSET),
                ClampToCaps(p->GetURBEntryReadLength(), G4HDL::HWCAPS_MIN_VERTEX_URB_READ_LENGTH,
                            G4HDL::HWCAPS_MAX_VERTEX_URB_READ_LENGTH));
            sp->SetGeometryShaderGRFRegisterCount(p->GetGRFRegisterCount());
            sp->SetGeometryShaderURBPayloadStartRegister(p->GetURBPayloadStartRegister());
            sp->SetGeometryShaderURBEntryInfo(key.URBEntryCount, key.URBEntryAllocationSize);
            sp->SetGeometryShaderStackOverflow(false);
            sp->SetGeometryShaderSoftwareExceptionEnable(false);
            sp->SetGeometryShaderSVBIPayloadEnable(p->GetSVBIPayloadEnable());
            const uint32_t postIncrement = p->GetSVBIPostIncrementValue();
            sp->SetGeometryShaderPostIncrementSVBIState(postIncrement);
            // Without a stream index to write the unit renders; a rebuilt record keeps that
            // only under the workaround.
            bool rendering = key.PixelPath != 0;
            // Rendering starts from the key's PixelPath and can only be switched on here, not off.
            // With PixelPath 0 and no post-increment, Initialize passes true, while Reinitialize
            // passes true only if the workaround bit is set. With a real post-increment value,
            // PixelPath alone decides.
            if (postIncrement == CGen4GeometryShaderKernelProgram::NO_SVBI_POST_INCREMENT)
            {
                const CContext* context = sp->Context();
                // A missing context gives null global data, which is passed to GhalWaBit only on a
                // rebuild, as Acquire short-circuits the test.
                const void* globalData = context != nullptr ? context->GlobalData() : nullptr;
                if (build.Acquire || GhalWaBit(globalData, kRenderingWaByte, kRenderingWaMask))
                {
                    rendering = true;
                }
            }
            sp->SetGeometryShaderRenderingEnabled(rendering);
            scratchPerThread = p->GetPerThreadScratchSpaceSize();
        }
    }

    // Pointer and per-thread size are set as a pair, so handle 0 clears both and no size from an
    // earlier record remains beside a null pointer.
    if (key.ScratchSpaceHandle == 0)
    {
        sp->SetGeometryShaderScratchSpacePointer(nullptr);
        sp->SetGeometryShaderScratchSpacePerThread(0);
    }
    else if (const auto* scratch = Reference(build, manager->ScratchSpaceCache(),
                                             key.ScratchSpaceHandle, m_pScratchSpace))
    {
        sp->SetGeometryShaderScratchSpacePointer(AddressOf(scratch));
        sp->SetGeometryShaderScratchSpacePerThread(scratchPerThread);
    }

    // The count comes from the sampler array's own key, so it matches the array whose address is
    // written. Handle 0 resets both fields.
    if (key.SamplerArrayHandle == 0)
    {
        sp->SetGeometryShaderSamplerStatePointer(nullptr);
        sp->SetGeometryShaderSamplerCount(0);
    }
    else if (const auto* samplers = Reference(build, manager->SamplerArrayStateCache(),
                                              key.SamplerArrayHandle, m_pSamplerArray))
    {
        sp->SetGeometryShaderSamplerStatePointer(AddressOf(samplers));
        sp->SetGeometryShaderSamplerCount(samplers->GetKey().Count);
    }
    // Reports everything noted above in one word. On a first build, an unknown sampler handle
    // gives 2, and if the record copy could not be allocated either, the result is 2 | 8 = 10. On
    // a failed rebuild the old record bytes stay in place.
    return FinishRecord(build, sp->CurrentSWStateContext()->Hardware.GeometryShaderUnit.DW);
}

RETVAL CGen4GeometryShaderUnitStateCacheData::DebugIndirectState(const void* state)
{
    const CGen4PrivateStateProcessor* sp = Gen4StateProcessor();
    // Without a state processor or context the hook still runs, with a value-initialized PLATFORM.
    const CContext* context = sp != nullptr ? sp->Context() : nullptr;
    G4HDL::DebugGeometryShaderUnitStateCommand(state, context != nullptr ? context->Platform()
                                                                         : PLATFORM{});
    return RETVAL_SUCCESS;
}

const CGen4KernelProgram* CGen4GeometryShaderUnitStateCacheData::GetProgram() const
{
    const CGen4StateProcessorCache* manager = StateProcessorCache();
    // Looks the kernel up by the key's handle instead of using m_pKernel, so the answer doesn't
    // depend on Build having run. The result is null for handle 0, an unlisted handle or an entry
    // without a program.
    return ProgramOf(manager != nullptr ? manager->GeometryShaderKernelProgramCache() : nullptr,
                     m_Key.KernelHandle);
}
} // namespace GHAL3D
