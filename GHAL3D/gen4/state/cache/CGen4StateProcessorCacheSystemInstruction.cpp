// CGen4StateProcessorCacheSystemInstruction.cpp: the system routine of the EU threads, its pointer
// command and the scratch buffer it keeps for every hardware thread.
//
// A unit record built from a kernel that may overflow its mask stacks raises its unit's request in
// the software state context; while any of the three requests is raised the mask-stack routine is
// compiled once (its cache has one key), the pointer command naming its entry is built once, and
// the buffer is sized for every thread the hardware runs.
#include <cstdint>

#include "G4HDL/S3DHardwareCapabilities.h"
#include "GHAL3D/CSurfaceState.h"
#include "GHAL3D/gen4/state/processor/CGen4PrivateResourceManager.h"
#include "GHAL3D/gen4/state/processor/CGen4PrivateStateProcessor.h"
#include "GHAL3D/gen4/state/cache/CGen4StateProcessorCache.h"

namespace GHAL3D
{
RETVAL CGen4StateProcessorCache::GetSystemInstructionKernelProgram(unsigned int& handle)
{
    unsigned int& current = m_CurrentKernelProgramHandles[GEN4_KERNEL_PROGRAM_SYSTEM_INSTRUCTION];
    handle = 0;
    current = 0;
    Key<23>& key = WorkingKey<23>();
    key = Key<23>{};
    const SGen4StateProcessorContext* context = CurrentContext();
    bool requested = false;
    for (unsigned int unit = 0; context != nullptr && unit < GEN4_SYSTEM_ROUTINE_REQUEST_COUNT;
         ++unit)
    {
        requested = requested || context->Gen4.SystemRoutineRequests[unit] != 0;
    }
    if (!requested)
    {
        return RETVAL_SUCCESS;
    }
    key.SystemRoutine = GEN4_SIP_HANDLE_MASK_STACK;
    unsigned int found = 0;
    const RETVAL result = FindOrAddData<23>(key, found);
    if (Succeeded(result))
    {
        current = found;
        handle = found;
    }
    return result;
}

RETVAL CGen4StateProcessorCache::GetSystemInstructionState()
{
    m_CurrentSystemInstructionPointerHandle = 0;
    Key<24>& key = WorkingKey<24>();
    key = Key<24>{};
    unsigned int kernel = 0;
    RETVAL result = GetSystemInstructionKernelProgram(kernel);
    key.KernelHandle = kernel;
    if (Succeeded(result) && key.KernelHandle != 0)
    {
        unsigned int found = 0;
        result = FindOrAddData<24>(key, found);
        CGen4PrivateStateProcessor* stateProcessor = Gen4StateProcessor();
        const Cache<24>* cache = SystemInstructionPointerCache();
        const auto* entry = cache != nullptr ? cache->GetData(found) : nullptr;
        if (Succeeded(result) && entry != nullptr && stateProcessor != nullptr)
        {
            m_CurrentSystemInstructionPointerHandle = found;
            stateProcessor->SetSystemInstructionPointerCommand(entry->GetData());
        }
    }
    if ((result & RETVAL_HEAP_FULL) != 0)
    {
        FreeMemoryFor(result);
    }
    return result;
}

RETVAL
CGen4StateProcessorCache::GetSystemInstructionResource(unsigned int& handle)
{
    handle = 0;
    Key<kResourceRow>& key = WorkingKey<kResourceRow>();
    key = Key<kResourceRow>{};
    const CGen4PrivateStateProcessor* stateProcessor = Gen4StateProcessor();
    const CGen4SystemInstructionKernelProgram* routine = SystemInstructionKernelProgram();
    if (routine != nullptr && stateProcessor != nullptr)
    {
        // One slice per hardware thread: EUs times threads per EU.
        const G4HDL::S3DKernelHardwareCapabilities& caps = stateProcessor->HwCaps().Kernel;
        const uint64_t size = uint64_t(routine->GetPerThreadScratchSpaceSize()) *
                              caps.GetWord(G4HDL::KERNELCAPS_MAX_EU_COUNT) *
                              caps.GetWord(G4HDL::KERNELCAPS_THREADS_PER_EU);
        if (size > 0xFFFFFFFFu)
        {
            return RETVAL_UNSUPPORTED;
        }
        key.Size = static_cast<uint32_t>(size);
    }
    if (key.Size == 0)
    {
        return RETVAL_SUCCESS;
    }
    m_CurrentSystemThreadResourceHandle = 0;
    unsigned int found = 0;
    const RETVAL result = FindOrAddData<kResourceRow>(key, found);
    const Cache<kResourceRow>* cache = GetCache<kResourceRow>();
    const auto* entry = cache != nullptr ? cache->GetData(found) : nullptr;
    if (Succeeded(result) && entry != nullptr)
    {
        m_CurrentSystemThreadResourceHandle = found;
        handle = entry->GetData();
    }
    return result;
}

RETVAL CGen4StateProcessorCache::SetSystemInstructionStateActive()
{
    if (m_CurrentSystemInstructionPointerHandle != 0)
    {
        Cache<24>* pointers = SystemInstructionPointerCache();
        const auto* pointer = pointers != nullptr
                                  ? pointers->GetData(m_CurrentSystemInstructionPointerHandle)
                                  : nullptr;
        if (pointer != nullptr)
        {
            pointer->SetIndirectStateActive();
        }
    }
    // The system-thread buffer, wrapped in a surface state the resource entry names.
    CPrivateResource* threadBuffer = nullptr;
    if (m_CurrentSystemThreadResourceHandle != 0)
    {
        const Cache<kResourceRow>* resources = GetCache<kResourceRow>();
        const auto* entry = resources != nullptr
                                ? resources->GetData(m_CurrentSystemThreadResourceHandle)
                                : nullptr;
        const CGen4PrivateStateProcessor* stateProcessor = Gen4StateProcessor();
        if (entry != nullptr && entry->GetData() < 0xFFFFFFFFu && stateProcessor != nullptr)
        {
            if (const CSurfaceState* surface = stateProcessor->GetSurfaceState(entry->GetData()))
            {
                threadBuffer = dynamic_cast<CPrivateResource*>(surface->GetResource());
            }
        }
    }
    const CPrivateStateProcessor* owner = StateProcessor();
    if (auto* resourceManager = dynamic_cast<CGen4PrivateResourceManager*>(
            owner != nullptr ? owner->ResourceManager() : nullptr))
    {
        resourceManager->SetActiveSystemThreadBuffer(threadBuffer);
    }
    return RETVAL_SUCCESS;
}
} // namespace GHAL3D
