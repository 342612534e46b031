// CGen4SystemInstructionPointerCacheData.h: GHAL3D::CGen4SystemInstructionPointerCacheData, the
// state-cache entry that holds the 8-byte system-instruction-pointer command, which tells the
// GPU where the system routine (the EU exception handler) starts, keyed by the handle of the
// system-instruction kernel entry.
//
// The command is sent in the batch, so nothing is placed. Its second word holds the kernel's
// heap address (under driver models 1 and 3; 0 otherwise and for a kernel without a region),
// which goes stale when the general-state heap is replaced: the entry remembers the heap's
// allocation count when it built the command and reports itself lost when it has moved;
// Reallocate rebuilds the command from the kernel entry's new place. It keeps one reference
// on the kernel entry it found; a handle that names no entry is not a failure (the pointer is
// then 0).
//
// Initialize's word: 1; 8 when the command copy cannot be allocated.
#pragma once

#include "GHAL3D/gen4/state/entries/CGen4FixedFunctionKernelProgramCacheData.h"
#include "GHAL3D/gen4/state/entries/CGen4HeapStampedStateCacheData.h"
#include "GHAL3D/gen4/state/cache/SGen4SystemInstructionPointerCacheKey.h"

namespace GHAL3D
{
class CGen4SystemInstructionPointerCacheData final
    : public CGen4HeapStampedStateCacheData<SGen4SystemInstructionPointerCacheKey>
{
public:
    static constexpr unsigned int kCommandSize = 8;

    GFX_STATE_CACHE_ENTRY_LIFETIME(CGen4SystemInstructionPointerCacheData,
                                   SGen4SystemInstructionPointerCacheKey)

    CGen4SystemInstructionPointerCacheData(CStateProcessorCache* cache,
                                           const SGen4SystemInstructionPointerCacheKey& key)
        : CGen4HeapStampedStateCacheData(cache, key)
    {
    }
    // Releases the kernel entry by the release rule, then frees the command copy.
    ~CGen4SystemInstructionPointerCacheData() override;

    // The kernel entry's region, then its own (it has none).
    void SetIndirectStateActive() const override;
    RETVAL Initialize() override;
    // Rebuilds the command in place without a new reference: 1.
    RETVAL Reinitialize() override;
    RETVAL DebugIndirectState(const void*) override { return RETVAL_SUCCESS; }

    const CGen4SystemInstructionKernelProgramCacheData* GetKernel() const { return m_pKernel; }

private:
    // The kernel's address into the current context's command, the command copied out.
    void BuildCommand();

    CGen4SystemInstructionKernelProgramCacheData* m_pKernel = nullptr;
};
} // namespace GHAL3D
