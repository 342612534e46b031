// CGen4PrivateStateProcessorStreamOutput.cpp: the append offsets of the stream-output buffers,
// kept up to date through their stream-vertex-buffer-index (SVBI) buffers, in which every
// geometry thread that may write stream output counts the elements it wrote.
//
// A buffer whose offset the API set (restart pending) has its counters zeroed before the next
// draw writes into it; a buffer the API appends to with a new element size first takes over
// what the GPU wrote: the largest counter times the old element size, behind the old start,
// becomes its new offset. Counters the batch still being recorded may write cannot be read:
// the caller flushes first (4).
#include <cstring>

#include "GHAL3D/api/CPrivateResource.h"
#include "GHAL3D/api/CPrivateResourceManager.h"
#include "GHAL3D/gen4/state/processor/CGen4PrivateStateProcessor.h"
#include "GHAL3D/gen4/state/processor/CGen4_5StateProcessor.h"
#include "GHAL3D/gen4/state/processor/Gen4ConversionTables.h"
#include "GHAL3D/gen4/state/processor/Gen4StreamOutputLimits.h"
#include "GHAL3D/shader/CStreamOutput.h"

namespace GHAL3D
{
namespace
{
// Lock modes of the SVBI buffers: written over (restart), read and zeroed (carry-over).
constexpr SLockFlags kLockCounterRestart = 10;
constexpr SLockFlags kLockCounterCarry = 0;

// The CPU address of the counters, trying a bounded number of times; null when it never came.
unsigned char* LockCounters(CPrivateResource* counters, SLockFlags mode)
{
    for (unsigned int attempt = 0; attempt < CGen4PrivateStateProcessor::kLockAttempts; ++attempt)
    {
        if (void* memory = counters->Lock(mode))
        {
            return static_cast<unsigned char*>(memory);
        }
    }
    return nullptr;
}
} // namespace

RETVAL CGen4PrivateStateProcessor::SetStreamOutputBufferState()
{
    SGen4StateProcessorContext* context = CurrentSWStateContext();
    if (context == nullptr)
    {
        return RETVAL_SUCCESS;
    }
    SStateProcessorContext& api = context->Public;
    const CStreamOutput* output = GetStreamOutput(api.streamOutput);
    if (output == nullptr)
    {
        return RETVAL_SUCCESS;
    }
    const CPrivateResourceManager* tags = ResourceManager();
    // Raised by pipeline binding when the setup kernel comes or goes; no family has one.
    const bool setupKernelChanged = false;
    const unsigned int threads = GetMaxNumOfThreadsWritingToSO();
    const unsigned int declaredSlots = output->GetNumDeclaredSlots();
    for (unsigned int e = 0; e < declaredSlots; ++e)
    {
        const SStreamOutputDeclaration* declaration = output->GetStreamOutputDeclaration(e);
        if (declaration == nullptr || declaration->m_slot >= kStreamOutputBufferCount)
        {
            continue;
        }
        const unsigned int b = declaration->m_slot;
        const CSurfaceState* svbi = GetSurfaceState(api.streamOutputBufferIndexBuffers[b]);
        if (svbi == nullptr)
        {
            continue;
        }
        const CSurfaceState* target = GetSurfaceState(api.streamOutputBuffers[b]);
        CSurfaceResource* targetResource = target != nullptr ? target->GetResource() : nullptr;
        CStreamBufferResource* buffer =
            targetResource != nullptr &&
                    targetResource->GetResourceType() == RESOURCE_TYPE_STREAM_BUFFER
                ? static_cast<CStreamBufferResource*>(targetResource)
                : nullptr;
        const uint32_t start = buffer != nullptr ? buffer->GetLastWriteOffset() : 0;
        const uint32_t recorded = buffer != nullptr ? buffer->GetLastWritePitch() : 0;
        const bool restartPending = buffer != nullptr && buffer->IsOffsetDirty();
        const uint32_t stride = output->IsMultipleElementBuffer()
                                    ? output->GetStreamOutputStrideInBytes()
                                    : 4 * g_cNumMaskComponents[declaration->m_mask & 0xFu];
        const bool appending = api.streamOutputBufferOffsets[b] == kRefusedHandle;
        if (!restartPending && !setupKernelChanged && (!appending || stride == recorded))
        {
            continue;
        }
        CPrivateResource* counters = dynamic_cast<CPrivateResource*>(svbi->GetResource());
        if (counters == nullptr)
        {
            continue;
        }
        // Never past the counters the buffer holds.
        const unsigned int held = counters->GetSize() / sizeof(uint32_t);
        const unsigned int count = threads < held ? threads : held;
        if (!setupKernelChanged && !(appending && stride != recorded))
        {
            unsigned char* memory = LockCounters(counters, kLockCounterRestart);
            if (memory == nullptr)
            {
                return RETVAL_FLUSH;
            }
            std::memset(memory, 0, size_t{count} * sizeof(uint32_t));
        }
        else
        {
            if (IsTagPendingInBatch(tags, counters->GetPipeTag(RESOURCE_ACCESS_WRITE)))
            {
                return RETVAL_FLUSH;
            }
            unsigned char* memory = LockCounters(counters, kLockCounterCarry);
            if (memory == nullptr)
            {
                return RETVAL_FLUSH;
            }
            uint32_t largest = 0;
            for (unsigned int t = 0; t < count; ++t)
            {
                uint32_t counter = 0;
                std::memcpy(&counter, memory + size_t{t} * sizeof(uint32_t), sizeof(counter));
                largest = counter > largest ? counter : largest;
            }
            // The counters come from the GPU: the sum is formed in 64 bits and held to the
            // buffer's size, which also keeps it clear of the append marker.
            uint64_t offset = uint64_t(largest) * recorded + start;
            const uint64_t size = buffer != nullptr ? buffer->GetSize() : 0;
            offset = offset < size ? offset : size;
            SetStreamOutputBufferOffset(b, static_cast<unsigned int>(offset));
            std::memset(memory, 0, size_t{count} * sizeof(uint32_t));
        }
        SetStreamVertexBufferIndex(b, 0);
        if (buffer != nullptr)
        {
            buffer->SetLastWritePitch(stride);
            buffer->SVBIResetComplete();
        }
        counters->Unlock();
    }
    return RETVAL_SUCCESS;
}

void CGen4_5StateProcessor::SetStreamVertexBufferIndex(unsigned int slot, unsigned int value)
{
    SGen4StateProcessorContext* context = CurrentSWStateContext();
    if (context == nullptr || slot >= G4HDL::kGsSvbIndexImageCount)
    {
        return;
    }
    // Always sent again: the GPU counts the index on from the value last sent.
    context->Hardware.GsSvbIndex[slot].DW[2] = value;
    context->SetDirectStateDirty(DIRECT_STATE_DIRTY_GS_SVB_INDEX + slot);
}
} // namespace GHAL3D
