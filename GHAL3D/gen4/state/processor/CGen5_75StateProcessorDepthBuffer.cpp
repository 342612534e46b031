// CGen5_75StateProcessorDepthBuffer.cpp: the family-7 depth-buffer derivation with its
// hierarchical-depth and separate-stencil buffers and the depth-clear register value, the
// family's depth and stencil write-enable queries, statistics enables and stream-output limits.
#include <cstring>

#include "GHAL3D/api/CPrivateResourceManager.h"
#include "GHAL3D/gen4/state/processor/CGen5_75StateProcessor.h"
#include "GHAL3D/gen4/state/processor/Gen4ConversionTables.h"
#include "GHAL3D/gen4/state/processor/Gen4StateFields.h"
#include "GHAL3D/gen4/state/processor/Gen4StreamOutputLimits.h"
#include "GHAL3D/gen4/state/processor/Gen4UnitStateEncoding.h"
#include "GHAL3D/gen4/state/processor/Gen5_75DepthBufferFields.h"

namespace GHAL3D
{
namespace
{
// The depth-test function that never passes.
constexpr uint32_t kCompareNever = 1;
// The largest stream vertex-buffer index: no limit.
constexpr uint32_t kNoStreamLimit = 0xFFFFFFFFu;
constexpr unsigned int kPostIncrementEnableBit = 27;

} // namespace

CPrivate2DResource* CGen5_75StateProcessor::GetHiZBufferResource(unsigned int handle) const
{
    return m_HiZBufferResources.GetElement(handle);
}

CPrivate2DResource*
CGen5_75StateProcessor::GetSeparateStencilBufferResource(unsigned int handle) const
{
    return m_SeparateStencilBufferResources.GetElement(handle);
}

RETVAL CGen5_75StateProcessor::CreateHiZBufferResource(CSurfaceState*, unsigned int)
{
    return RETVAL_SUCCESS;
}

RETVAL CGen5_75StateProcessor::SetHiZBufferResource(unsigned int)
{
    return RETVAL_SUCCESS;
}

RETVAL CGen5_75StateProcessor::CreateSeparateStencilBufferResource(CSurfaceState*, unsigned int)
{
    return RETVAL_SUCCESS;
}

RETVAL CGen5_75StateProcessor::SetSeparateStencilBufferResource(unsigned int)
{
    return RETVAL_SUCCESS;
}

RETVAL CGen5_75StateProcessor::SetDepthBufferState()
{
    SGen4StateProcessorContext* context = CurrentSWStateContext();
    if (context == nullptr)
    {
        return RETVAL_SUCCESS;
    }
    const bool depthClear = BitField(context->Hardware.WindowerUnit.DW[5], kWindowerDepthClearBit,
                                     kWindowerDepthClearBit) != 0;
    RETVAL result = CGen4PrivateStateProcessor::SetDepthBufferState();
    if (!Succeeded(result))
    {
        return result;
    }
    const unsigned int handle = context->Public.depthBuffer;
    if (!IsHandleEnabled(handle))
    {
        const RETVAL unset = SetHiZBufferResource(0);
        return Succeeded(unset) ? SetSeparateStencilBufferResource(0) : unset;
    }

    CSurfaceState* surface = GetSurfaceState(handle);
    CPrivate2DResource* hiz = GetHiZBufferResource(handle);
    const CPrivate2DResource* stencil = GetSeparateStencilBufferResource(handle);
    const bool wantHiZ = surface != nullptr && context->Gen4.EarlyDepthTestEnable != 0 &&
                         (hiz == nullptr || hiz->IsHizEnabled());
    const CResource* resource = surface != nullptr ? surface->GetResource() : nullptr;
    const bool wantStencil = wantHiZ && HasSeparableStencil(surface->GetFormat()) &&
                             (stencil == nullptr || stencil->IsSeparateStencilEnabled()) &&
                             resource != nullptr && (resource->GetBinding() & kShaderBindings) == 0;

    RETVAL step = RETVAL_SUCCESS;
    bool stencilSet = false;
    if (wantHiZ)
    {
        if (hiz == nullptr)
        {
            step = CreateHiZBufferResource(surface, handle);
            if (Succeeded(step) && wantStencil && stencil == nullptr)
            {
                step = CreateSeparateStencilBufferResource(surface, handle);
            }
        }
        if (Succeeded(step))
        {
            step = SetHiZBufferResource(handle);
        }
        if (Succeeded(step) && wantStencil)
        {
            step = SetSeparateStencilBufferResource(handle);
            stencilSet = Succeeded(step);
        }
    }
    const bool hizInUse = wantHiZ && Succeeded(step);

    uint32_t value = depthClear ? kRegisterBit2Clear : kRegisterBit2Set;
    if (hizInUse && hiz != nullptr && hiz->IsDepthBufferResolveRequired())
    {
        value = kRegisterBit2Clear;
    }
    SetDepthFastCleared(value == kRegisterBit2Clear);
    if (!Succeeded(step))
    {
        return step;
    }
    if (!hizInUse)
    {
        step = SetHiZBufferResource(0);
        if (hiz != nullptr)
        {
            hiz->SetHizEnabled(false);
            hiz->SetHizBufferResolveRequired(false);
        }
        if (!Succeeded(step))
        {
            return step;
        }
    }
    if (!stencilSet)
    {
        step = SetSeparateStencilBufferResource(0);
        if (!Succeeded(step))
        {
            return step;
        }
    }
    return result;
}

bool CGen5_75StateProcessor::GetDepthBufferWriteEnable() const
{
    const SGen4StateProcessorContext* context = CurrentSWStateContext();
    if (context == nullptr || context->Gen4.DepthWriteEnable == 0)
    {
        return false;
    }
    if (context->Gen4.DepthTestFunction != kCompareNever)
    {
        return true;
    }
    return context->Tail.DepthBufferResolveEnable != 0;
}

bool CGen5_75StateProcessor::GetStencilBufferWriteEnable() const
{
    const SGen4StateProcessorContext* context = CurrentSWStateContext();
    if (context == nullptr || context->Gen4.StencilWriteEnable == 0)
    {
        return false;
    }
    const uint32_t dw0 = context->Hardware.ColorCalculatorUnit.DW[0];
    if (BitField(dw0, 27, 19) != 0)
    {
        return true;
    }
    return BitField(dw0, 15, 15) != 0 && BitField(dw0, 11, 3) != 0;
}

RETVAL CGen5_75StateProcessor::SetStatisticsState()
{
    const RETVAL result = WriteStatisticsEnables(false);
    // The family's geometry unit also counts what it wrote to stream output (mode bit 5).
    SGen4StateProcessorContext* context = CurrentSWStateContext();
    const bool counted = context != nullptr && context->Gen4.StatisticsEnable != 0 &&
                         (context->Gen4.StatisticsMode >> 5 & 1u) != 0;
    if (context != nullptr &&
        UpdateBitField(context->Hardware.GeometryShaderUnit.DW[4], 9, 9, counted ? 1 : 0))
    {
        context->SetIndirectStateDirty(INDIRECT_STATE_DIRTY_GEOMETRY_SHADER);
    }
    return result;
}

void CGen5_75StateProcessor::SetMaxStreamVertexBufferIndex(unsigned int slot, unsigned int value)
{
    SGen4StateProcessorContext* context = CurrentSWStateContext();
    if (context == nullptr || slot >= G4HDL::kGsSvbIndexImageCount)
    {
        return;
    }
    uint32_t& limit = context->Hardware.GsSvbIndex[slot].DW[3];
    if (limit != value)
    {
        limit = value;
        context->SetDirectStateDirty(DIRECT_STATE_DIRTY_GS_SVB_INDEX + slot);
    }
}

RETVAL CGen5_75StateProcessor::SetStreamOutputBufferState()
{
    SGen4StateProcessorContext* context = CurrentSWStateContext();
    if (context == nullptr)
    {
        return RETVAL_SUCCESS;
    }
    const SStateProcessorContext& api = context->Public;
    const CStreamOutput* output = GetStreamOutput(api.streamOutput);
    if (output == nullptr)
    {
        if (UpdateBitField(context->Hardware.GeometryShaderUnit.DW[6], kPostIncrementEnableBit,
                           kPostIncrementEnableBit, 0))
        {
            context->SetIndirectStateDirty(INDIRECT_STATE_DIRTY_GEOMETRY_SHADER);
        }
        return RETVAL_SUCCESS;
    }

    bool flushFirst = false;
    bool failed = false;
    unsigned int declaration = 0;
    for (unsigned int slot = 0; slot < kStreamOutputBufferCount; ++slot)
    {
        if (!output->IsSlotDeclared(slot))
        {
            SetMaxStreamVertexBufferIndex(slot, kNoStreamLimit);
            continue;
        }
        const CSurfaceState* target = GetSurfaceState(api.streamOutputBuffers[slot]);
        if (target == nullptr)
        {
            SetMaxStreamVertexBufferIndex(slot, 0);
            continue;
        }
        const unsigned int entry = declaration++;
        CSurfaceResource* resource = target->GetResource();
        if (resource == nullptr || resource->GetResourceType() != RESOURCE_TYPE_STREAM_BUFFER)
        {
            continue;
        }
        const CStreamBufferResource* buffer = static_cast<const CStreamBufferResource*>(resource);
        uint32_t stride = 0;
        if (output->IsMultipleElementBuffer())
        {
            stride = output->GetStreamOutputStrideInBytes();
        }
        else if (const SStreamOutputDeclaration* written =
                     output->GetStreamOutputDeclaration(entry))
        {
            stride = 4 * g_cNumMaskComponents[written->m_mask & 0xFu];
        }
        if (stride == 0)
        {
            continue;
        }
        const uint32_t size = buffer->GetSize();
        const uint32_t offset = api.streamOutputBufferOffsets[slot];
        if (offset != kRefusedHandle)
        {
            if (buffer->IsOffsetDirty())
            {
                SetMaxStreamVertexBufferIndex(slot, offset < size ? (size - offset) / stride : 0);
            }
            continue;
        }
        if (stride == buffer->GetLastWritePitch())
        {
            continue;
        }
        const CSurfaceState* countState = GetSurfaceState(api.streamOutputBufferIndexBuffers[slot]);
        CPrivateResource* counts = countState != nullptr
                                       ? dynamic_cast<CPrivateResource*>(countState->GetResource())
                                       : nullptr;
        if (counts == nullptr || counts->GetSize() < sizeof(uint32_t))
        {
            continue;
        }
        const CPrivateResourceManager* tags = ResourceManager();
        if (tags != nullptr)
        {
            const PIPETAG written = counts->GetPipeTag(RESOURCE_ACCESS_WRITE);
            const PIPETAG read = counts->GetPipeTag(RESOURCE_ACCESS_READ);
            if (!tags->IsTagComplete(written) || !tags->IsTagComplete(read))
            {
                flushFirst = true;
                failed = true;
                continue;
            }
            // Both tags tested complete, so the wait returns at once; a page that stopped
            // reading back intact in between (2) leaves the counts unread.
            if (!Succeeded(tags->WaitOnTagComplete(written)))
            {
                failed = true;
                continue;
            }
        }
        const void* memory = counts->Lock(kLockRead);
        if (memory == nullptr)
        {
            failed = true;
            continue;
        }
        uint32_t count = 0;
        std::memcpy(&count, memory, sizeof(count));
        counts->Unlock();
        SetMaxStreamVertexBufferIndex(
            slot, StreamOutputAppendLimit(size, buffer->GetLastWriteOffset(), count,
                                          buffer->GetLastWritePitch(), stride));
    }
    if (failed)
    {
        return flushFirst ? RETVAL_FLUSH : RETVAL_FAILED;
    }
    return CGen4PrivateStateProcessor::SetStreamOutputBufferState();
}
} // namespace GHAL3D
