// CGen4WindowerUnitStateCacheData.cpp: the windower unit record: its references, the setters
// that build it, the kernel slots of the dispatch widths and the depth-buffer resolve.
#include "GHAL3D/gen4/state/entries/CGen4WindowerUnitStateCacheData.h"

#include <cstdint>

#include "G4HDL/DebugHooks.h"
#include "GHAL3D/CContext.h"
#include "GHAL3D/gen4/state/processor/CGen4PrivateStateProcessor.h"
#include "GHAL3D/gen4/state/cache/CGen4StateProcessorCache.h"

namespace GHAL3D
{
namespace
{
// The kernel slots of the windower record by dispatch width.
constexpr unsigned int kSlot8Or16Or32 = 0;
// The slots are not in order of width: 32 pixels use slot 1 and 16 pixels slot 2. These two apply
// when several widths are compiled; a program with a single width goes to slot 0 whatever that
// width is.
constexpr unsigned int kSlot32 = 1;
constexpr unsigned int kSlot16 = 2;

// Values of a record without a pixel kernel.
constexpr unsigned int kNeutralDepthCoefficientReadOffset = 1;

// The resolve types of the key.
constexpr uint32_t kDepthBufferResolve = 1;
// Compared with the key's resolve type when resolve is enabled; a type other than these two makes
// Build report a failure.
constexpr uint32_t kHierDepthBufferResolve = 2;

// Adds on the integer value, because the base is a GPU heap address and may be null, where pointer
// arithmetic would be undefined. A null base with offset 0x40 gives 0x40.
const void* Offset(const void* base, unsigned int offset)
{
    return reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(base) + offset);
}
} // namespace

// As with the other unit records, construction sets just the placement; the references are taken
// in Build.
CGen4WindowerUnitStateCacheData::CGen4WindowerUnitStateCacheData(
    CStateProcessorCache* cache, const SGen4WindowerUnitStateCacheKey& key)
    : CGen4FixedFunctionUnitStateCacheData(cache, key)
{
    PlaceInGeneralStateHeap(G4HDL::HWCAPS_WM_UNIT_STATE_ALIGNMENT);
}

// Gives back what Build stored, pairing each pointer with its handle from the key, and frees the
// record copy last. Without a manager, null is handed on as the cache.
CGen4WindowerUnitStateCacheData::~CGen4WindowerUnitStateCacheData()
{
    CGen4StateProcessorCache* manager = StateProcessorCache();
    ReleaseEntry(manager != nullptr ? manager->PixelShaderKernelProgramCache() : nullptr,
                 m_Key.KernelHandle, m_pKernel);
    ReleaseEntry(manager != nullptr ? manager->ScratchSpaceCache() : nullptr,
                 m_Key.ScratchSpaceHandle, m_pScratchSpace);
    ReleaseEntry(manager != nullptr ? manager->SamplerArrayStateCache() : nullptr,
                 m_Key.SamplerArrayHandle, m_pSamplerArray);
    FreeRecord();
}

void CGen4WindowerUnitStateCacheData::SetIndirectStateActive() const
{
    // The entries the record points at are activated before the record's own region. A pointer is
    // null where the key has no handle or the lookup failed.
    ActivateEach(m_pKernel, m_pScratchSpace, m_pSamplerArray);
    CGen4FixedFunctionUnitStateCacheData::SetIndirectStateActive();
}

// Decides which slots receive a start address and a register count. The address is the start of
// the kernel entry, and the per-width offsets of the program are added to it. The first three
// cases fill slot 0 and return; the rest handles an 8-pixel program or a mix of widths. Slots that
// are not written keep the image's values.
void CGen4WindowerUnitStateCacheData::WriteKernelSlots(CGen4PrivateStateProcessor* sp,
                                                       const CGen4PixelShaderKernelProgram& p,
                                                       const void* address) const
{
    const bool simd8 = p.CompiledFor8PixelDispatch();
    const bool simd16 = p.CompiledFor16PixelDispatch();
    const bool simd32 = p.CompiledFor32PixelDispatch();
    // A nonzero common register count means one start address serves the program, so no width
    // offset is added and the width flags are not consulted.
    if (p.GetGRFRegisterCount() != 0)
    {
        sp->SetWindowerKernelPointer(kSlot8Or16Or32, address);
        sp->SetWindowerGRFRegisterCount(kSlot8Or16Or32, p.GetGRFRegisterCount());
        return;
    }
    // Neither 8 nor 16 leaves the 32-pixel program as the sole candidate. This case is also taken
    // when none of the three flags is set.
    if (!simd8 && !simd16)
    {
        sp->SetWindowerKernelPointer(kSlot8Or16Or32, Offset(address, p.GetSIMD32ProgramOffset()));
        sp->SetWindowerGRFRegisterCount(kSlot8Or16Or32, p.GetSIMD32GRFRegisterCount());
        return;
    }
    // Here 8 or 16 is known to be compiled, so without 8 and 32 the program is 16 pixels wide
    // alone and belongs in slot 0, not in slot 2.
    if (!simd8 && !simd32)
    {
        sp->SetWindowerKernelPointer(kSlot8Or16Or32, Offset(address, p.GetSIMD16ProgramOffset()));
        sp->SetWindowerGRFRegisterCount(kSlot8Or16Or32, p.GetSIMD16GRFRegisterCount());
        return;
    }
    // Left over are 8 alone, 8 with 16 or 32, 16 with 32, and all three. For 16 with 32 this step
    // is skipped and slot 0 is not written.
    if (simd8)
    {
        sp->SetWindowerKernelPointer(kSlot8Or16Or32, Offset(address, p.GetSIMD8ProgramOffset()));
        sp->SetWindowerGRFRegisterCount(kSlot8Or16Or32, p.GetSIMD8GRFRegisterCount());
    }
    if (simd32)
    {
        sp->SetWindowerKernelPointer(kSlot32, Offset(address, p.GetSIMD32ProgramOffset()));
        sp->SetWindowerGRFRegisterCount(kSlot32, p.GetSIMD32GRFRegisterCount());
    }
    // For example, 8 and 16 pixels compiled at address 0x1000 with offsets 0 and 0x400 give 0x1000
    // in slot 0 and 0x1400 in slot 2, while slot 1 is untouched.
    if (simd16)
    {
        sp->SetWindowerKernelPointer(kSlot16, Offset(address, p.GetSIMD16ProgramOffset()));
        sp->SetWindowerGRFRegisterCount(kSlot16, p.GetSIMD16GRFRegisterCount());
    }
}

// Fills the windower part of the current context's image section by section: kernel, scratch
// space, samplers, depth resolve. A lookup that fails does not end the method, so later references
// are still taken and the destructor can return them. Since the image outlasts this call, the
// branches for absent parts write explicit neutral values.
RETVAL CGen4WindowerUnitStateCacheData::Build(SBuild& build)
{
    CGen4StateProcessorCache* manager = StateProcessorCache();
    CGen4PrivateStateProcessor* sp = Gen4StateProcessor();
    // Nothing has been referenced or written yet when this returns.
    if (manager == nullptr || sp == nullptr || sp->CurrentSWStateContext() == nullptr)
    {
        return RETVAL_UNSUPPORTED;
    }
    const SGen4WindowerUnitStateCacheKey& key = m_Key;
    // The packed key's words are read by value.
    const uint32_t constantStart = key.ConstantBufferStart;
    const uint32_t constantLength = key.ConstantBufferLength;
    const uint32_t threads = key.ThreadCount;
    const uint32_t resolveType = key.DepthBufferResolveType;

    // Set from the program in the kernel section and used in the scratch section, so the two
    // cannot change places.
    unsigned int scratchPerThread = 0;
    if (key.KernelHandle == 0)
    {
        // Without a pixel kernel the fields a program would supply get fixed values, so that none
        // of an earlier kernel's settings reach this record.
        sp->SetWindowerBindingTableEntryCount(0);
        sp->SetWindowerMaximumThreads(1);
        sp->SetWindowerConstantURBEntryReadLocation(0, 0);
        sp->SetWindowerSetupURBEntryReadLocation(0, 1);
        sp->SetWindowerDepthCoefficientURBReadOffset(kNeutralDepthCoefficientReadOffset);
        // The number of slots comes from the hardware capabilities. With 3, the loop writes a
        // register count of 1 to slots 0, 1 and 2.
        const unsigned int slots = CapsWord(G4HDL::HWCAPS_WM_KERNEL_POINTER_COUNT);
        for (unsigned int slot = 0; slot < slots; ++slot)
        {
            sp->SetWindowerGRFRegisterCount(slot, 1);
        }
        sp->SetWindowerURBPayloadStartRegister(0);
        sp->SetWindowerKernelComputesDepth(false);
        sp->SetWindowerKernelKillsPixel(false);
        sp->SetWindowerKernelUsesSourceDepth(false);
        // The arguments are the 8, 16 and 32 pixel enables, in that order, so 16 is marked while
        // thread dispatch itself is turned off in the next call.
        sp->SetWindowerPixelDispatchEnables(false, true, false);
        sp->SetWindowerThreadDispatchEnable(false);
        sp->SetWindowerStackOverflow(false);
        sp->SetWindowerSoftwareExceptionEnable(false);
        // Statistics follow the key in both branches, so they can be on even when no kernel runs.
        sp->SetWindowerStatisticsEnable(key.StatisticsFlag != 0);
    }
    else if (const auto* kernel = Reference(build, manager->PixelShaderKernelProgramCache(),
                                            key.KernelHandle, m_pKernel))
    {
        const CGen4PixelShaderKernelProgram* p = kernel->GetData();
        if (p == nullptr)
        {
            // The entry exists but holds no program; its reference stays in m_pKernel for the
            // destructor, and the kernel fields of the image are not touched.
            build.Missing = true;
        }
        else
        {
            sp->SetWindowerBindingTableEntryCount(p->GetBindingTableEntryCount());
            // A thread count outside the capability limits is moved to the nearer limit instead of
            // failing the build.
            sp->SetWindowerMaximumThreads(
                ClampToCaps(threads, G4HDL::HWCAPS_MIN_WM_THREADS, G4HDL::HWCAPS_MAX_WM_THREADS));
            sp->SetWindowerConstantURBEntryReadLocation(
                ClampToCaps(constantStart, G4HDL::HWCAPS_MIN_URB_READ_OFFSET,
                            G4HDL::HWCAPS_MAX_URB_READ_OFFSET),
                ClampToCaps(constantLength, G4HDL::HWCAPS_MIN_CONSTANT_URB_READ_LENGTH,
                            G4HDL::HWCAPS_MAX_CONSTANT_URB_READ_LENGTH));
            // The setup range is a property of the compiled program, unlike the constant range
            // above, which the key supplies.
            sp->SetWindowerSetupURBEntryReadLocation(
                ClampToCaps(p->GetURBEntryReadOffset(), G4HDL::HWCAPS_MIN_URB_READ_OFFSET,
                            G4HDL::HWCAPS_MAX_URB_READ_OFFSET),
                ClampToCaps(p->GetURBEntryReadLength(), G4HDL::HWCAPS_MIN_WM_SETUP_URB_READ_LENGTH,
                            G4HDL::HWCAPS_MAX_WM_SETUP_URB_READ_LENGTH));
            sp->SetWindowerDepthCoefficientURBReadOffset(p->GetDepthCoefficientURBReadOffset());
            sp->SetWindowerURBPayloadStartRegister(p->GetURBPayloadStartRegister());
            sp->SetWindowerKernelComputesDepth(p->ComputesDepth());
            // Taken from the key, whereas the two depth flags around it come from the program, so
            // one kernel can serve records that differ in this bit.
            sp->SetWindowerKernelKillsPixel(key.KillsPixel != 0);
            sp->SetWindowerKernelUsesSourceDepth(p->UsesSourceDepth());
            // These enables and WriteKernelSlots read the same three program flags; they have to
            // agree, or a width would be enabled without a start address in its slot.
            sp->SetWindowerPixelDispatchEnables(p->CompiledFor8PixelDispatch(),
                                                p->CompiledFor16PixelDispatch(),
                                                p->CompiledFor32PixelDispatch());
            // The key decides this as well, so a record can name a kernel and still have dispatch
            // off.
            sp->SetWindowerThreadDispatchEnable(key.ThreadDispatch != 0);
            sp->SetWindowerStackOverflow(p->GetNeedsSystemThread());
            sp->SetWindowerSoftwareExceptionEnable(p->GetNeedsSystemThread());
            sp->SetWindowerStatisticsEnable(key.StatisticsFlag != 0);
            // Called after the null check because it takes the program by reference.
            WriteKernelSlots(sp, *p, AddressOf(kernel));
            scratchPerThread = p->GetPerThreadScratchSpaceSize();
        }
    }

    if (key.ScratchSpaceHandle == 0)
    {
        sp->SetWindowerScratchSpacePointer(nullptr);
        sp->SetWindowerScratchSpacePerThread(0);
    }
    else if (const auto* scratch = Reference(build, manager->ScratchSpaceCache(),
                                             key.ScratchSpaceHandle, m_pScratchSpace))
    {
        sp->SetWindowerScratchSpacePointer(AddressOf(scratch));
        // A record with scratch space but no kernel gets the scratch address and a size of 0.
        sp->SetWindowerScratchSpacePerThread(scratchPerThread);
    }

    if (key.SamplerArrayHandle == 0)
    {
        sp->SetWindowerSamplerStatePointer(nullptr);
        sp->SetWindowerSamplerCount(0);
    }
    else if (const auto* samplers = Reference(build, manager->SamplerArrayStateCache(),
                                              key.SamplerArrayHandle, m_pSamplerArray))
    {
        sp->SetWindowerSamplerStatePointer(AddressOf(samplers));
        // Read from the referenced array's key, so count and pointer describe the same samplers.
        sp->SetWindowerSamplerCount(samplers->GetKey().Count);
    }

    // Both enables are cleared explicitly, or a resolve set up for an earlier record would stay in
    // the image. The resolve type is not looked at in this case.
    if (key.DepthBufferResolveEnable == 0)
    {
        sp->SetWindowerDepthBufferResolveEnable(false);
        sp->SetWindowerHierDepthBufferResolveEnable(false);
    }
    else if (resolveType == kDepthBufferResolve || resolveType == kHierDepthBufferResolve)
    {
        // The two comparisons exclude each other, so exactly one enable is set: type 1 gives true
        // and false, type 2 gives false and true.
        sp->SetWindowerDepthBufferResolveEnable(resolveType == kDepthBufferResolve);
        sp->SetWindowerHierDepthBufferResolveEnable(resolveType == kHierDepthBufferResolve);
    }
    else
    {
        // An enabled resolve of another type, such as 0 or 3, is reported through the same flag as
        // a missing entry, although no handle is involved.
        build.Missing = true;
    }
    // Comes last so that the words passed on include the resolve bits.
    return FinishRecord(build, sp->CurrentSWStateContext()->Hardware.WindowerUnit.DW);
}

RETVAL CGen4WindowerUnitStateCacheData::DebugIndirectState(const void* state)
{
    const CGen4PrivateStateProcessor* sp = Gen4StateProcessor();
    const CContext* context = sp != nullptr ? sp->Context() : nullptr;
    // The hook is called even without a processor or context; it then receives a value-initialized
    // platform.
    G4HDL::DebugWindowerUnitStateCommand(state,
                                         context != nullptr ? context->Platform() : PLATFORM{});
    return RETVAL_SUCCESS;
}

// Goes through the cache by handle, as the vertex-shader entry does, so it does not rely on the
// pointer Build stores.
const CGen4KernelProgram* CGen4WindowerUnitStateCacheData::GetProgram() const
{
    const CGen4StateProcessorCache* manager = StateProcessorCache();
    return ProgramOf(manager != nullptr ? manager->PixelShaderKernelProgramCache() : nullptr,
                     m_Key.KernelHandle);
}
} // namespace GHAL3D
