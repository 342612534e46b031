// CGen4SystemInstructionPointerCacheData.cpp: the system-instruction-pointer command, its
// kernel reference and its staleness after a heap change.
#include "GHAL3D/gen4/state/entries/CGen4SystemInstructionPointerCacheData.h"

#include <cstring>

#include "GHAL3D/gen4/state/processor/CGen4PrivateStateProcessor.h"
#include "GHAL3D/gen4/state/cache/CGen4StateProcessorCache.h"

namespace GHAL3D
{
namespace
{
// The destructor and Initialize both reach the kernel cache through this lookup, so the reference
// goes back where it was taken. Without a manager the result is null, not a dereference.
CGen4StateProcessorCache::Cache<23>* KernelCacheOf(const CGen4StateProcessorCache* manager)
{
    return manager != nullptr ? manager->SystemInstructionKernelProgramCache() : nullptr;
}
} // namespace

CGen4SystemInstructionPointerCacheData::~CGen4SystemInstructionPointerCacheData()
{
    // The release needs the handle from the key as well as the pointer; m_pKernel is still null if
    // Initialize found no entry under that handle.
    ReleaseEntry(KernelCacheOf(StateProcessorCache()), m_Key.KernelHandle, m_pKernel);
    CAllocator::Free(m_Data);
    m_Data = nullptr;
}

void CGen4SystemInstructionPointerCacheData::SetIndirectStateActive() const
{
    if (m_pKernel != nullptr)
    {
        m_pKernel->SetIndirectStateActive();
    }
    CGen4HeapStampedStateCacheData::SetIndirectStateActive();
}

RETVAL CGen4SystemInstructionPointerCacheData::Initialize()
{
    m_DataSize = kCommandSize;
    m_Data = CAllocator::Malloc(kCommandSize);
    if (m_Data != nullptr)
    {
        // BuildCommand can return without writing, so the zeros keep the command defined when
        // there is no current context.
        std::memset(m_Data, 0, kCommandSize);
    }
    // The reference is taken even when the allocation failed; the destructor then has the same
    // work to do after success and failure.
    m_pKernel = AcquireEntry(KernelCacheOf(StateProcessorCache()), m_Key.KernelHandle);
    if (m_Data == nullptr)
    {
        return RETVAL_OUT_OF_SYSTEM_MEMORY;
    }
    BuildCommand();
    return RETVAL_SUCCESS;
}

RETVAL CGen4SystemInstructionPointerCacheData::Reinitialize()
{
    // A failed Initialize leaves no copy to write into, and BuildCommand would copy to null.
    if (m_Data != nullptr)
    {
        BuildCommand();
    }
    return RETVAL_SUCCESS;
}

void CGen4SystemInstructionPointerCacheData::BuildCommand()
{
    CGen4PrivateStateProcessor* stateProcessor = Gen4StateProcessor();
    const SGen4StateProcessorContext* context =
        stateProcessor != nullptr ? stateProcessor->CurrentSWStateContext() : nullptr;
    // Without a context the old command stays and the heap count is not renewed.
    if (context == nullptr)
    {
        return;
    }
    // The kernel entry's pointer is the heap address under driver models 1 and 3, else null.
    stateProcessor->SetSystemInstructionPointer(
        m_pKernel != nullptr ? m_pKernel->GetIndirectStatePointer() : nullptr);
    // The setter writes into the context's image, so the copy has to follow it.
    std::memcpy(m_Data, &context->Hardware.SystemInstructionPointer, kCommandSize);
    // The count is taken last, so it stands for the heap whose address was just copied.
    UpdateHeapAllocationNumber();
}
} // namespace GHAL3D
