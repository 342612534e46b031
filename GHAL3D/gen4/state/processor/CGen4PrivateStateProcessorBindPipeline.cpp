// CGen4PrivateStateProcessorBindPipeline.cpp: pipeline binding, run before every draw.
//
// The dirty flags decide which steps run: the derivations named by bytes 0 and 1 of the
// bind-pipeline flags, the unit enables, the indirect state named by bytes 4 to 7 (through the
// state cache and the state stream), the exception-control register and the copy into the
// last-sent image. A step that fails ends the chain with its result; the flags stay as they
// are and nothing reaches the last-sent image, so the next call repeats the failed step and
// everything after it.
#include <cstring>

#include "GHAL3D/api/CStateProcessorStream.h"
#include "GHAL3D/gen4/state/processor/CGen4PrivateStateProcessor.h"
#include "GHAL3D/gen4/state/cache/CStateProcessorCache.h"
#include "GHAL3D/gen4/state/processor/Gen4IndirectDirtyRules.h"

namespace GHAL3D
{
namespace
{
constexpr uint64_t F(unsigned int byte, unsigned int mask)
{
    return Gen4FlagBits(byte, mask);
}

// The exception-control register load (the third load image) and its two values.
constexpr unsigned int kExceptionControlLoad = 2;
constexpr uint32_t kExceptionControlSystemRoutine = 0xF000D000u;
constexpr uint32_t kExceptionControlNone = 0xF0000000u;

bool Succeeded1(RETVAL r)
{
    return (r & RETVAL_SUCCESS) != 0;
}
} // namespace

RETVAL CGen4PrivateStateProcessor::BindPipeline()
{
    SGen4StateProcessorContext* context = CurrentSWStateContext();
    SGen4StateProcessorContext* lastSent = LastSentSWStateContext();
    const SGen4StateProcessorContext* defaults = DefaultSWStateContext();
    if (context == nullptr || lastSent == nullptr || defaults == nullptr)
    {
        return RETVAL_UNSUPPORTED;
    }
    SGen4StateProcessorContext& c = *context;
    SStateProcessorContext& api = c.Public;
    G4HDL::S3DStateContext& hw = c.Hardware;
    RETVAL r = RETVAL_SUCCESS;
    SetKernelFailure(0, 0);

    // 1.
    ValidateNonorthogonalState();

    // Whether the colour buffers lack alpha is worked out before the derivations, so that the
    // colour calculator's blend factors follow a colour-buffer change on the bind that makes it.
    if (api.GetApiDirtyFlags() != 0 || c.Gen4.Gen4DirtyFlags != 0 ||
        c.GetIndirectStateDirtyFlags() != 0)
    {
        c.Gen4.ColorBuffersWithoutAlpha = ColorBuffersLackAlpha(c) ? 1 : 0;
    }

    // 2. Derivation of bytes 0 and 1.
    SetBindPipelineNonorthogonalStateDirtyFlags();

    // 3. The derivations the flags of bytes 0 and 1 name, in order.
    const uint64_t steps = c.Gen4.BindPipelineDirtyFlags;
    if ((steps & F(0, 0x01)) != 0)
    {
        r = SetVertexElementState();
    }
    if ((steps & F(0, 0x02)) != 0 && Succeeded1(r))
    {
        r = BindVertexBuffers(c, *defaults, *lastSent);
    }
    if ((steps & F(0, 0x04)) != 0 && Succeeded1(r))
    {
        r = BindIndexBuffer(c, *defaults);
    }
    if ((steps & F(0, 0x08)) != 0 && Succeeded1(r))
    {
        r = SetDepthBufferState();
    }
    if ((steps & F(1, 0x01)) != 0 && Succeeded1(r))
    {
        r = SetScissorRectangleState();
    }
    if ((steps & F(1, 0x02)) != 0 && Succeeded1(r))
    {
        r = SetGuardbandExtentsState();
    }
    if ((steps & F(1, 0x04)) != 0 && Succeeded1(r))
    {
        r = SetPointWidthState();
    }
    if ((steps & F(1, 0x08)) != 0 && Succeeded1(r))
    {
        BindColorCalculator(c);
    }
    if ((steps & F(1, 0x10)) != 0 && Succeeded1(r))
    {
        r = SetStreamOutputBufferState();
    }
    if ((steps & F(1, 0x20)) != 0 && Succeeded1(r))
    {
        r = SetStatisticsState();
    }

    // 4. Unit enables.
    ValidateIndirectState();

    // 5.
    SetBindPipelineIndirectStateDirtyFlags();

    // 6. Indirect fetch.
    CStateProcessorCache* cache = StateProcessorCache();
    CStateProcessorStream* stream = StateProcessorStream();
    const uint64_t b = c.Gen4.BindPipelineDirtyFlags;
    bool skipToExceptionControl = false;
    if (b != 0 && (cache == nullptr || stream == nullptr) && Succeeded1(r))
    {
        // Nothing can fetch the indirect state: the pipeline cannot be bound.
        r = RETVAL_UNSUPPORTED;
    }
    else if (b != 0 && cache != nullptr && stream != nullptr)
    {
        if ((b & (F(4, 0x92) | F(5, 0x24))) != 0 && Succeeded1(r))
        {
            r = cache->GetKernelPrograms();
        }
        if ((b & F(0, 0x10)) != 0 && Succeeded1(r))
        {
            r = SetUnifiedReturnBufferState();
        }
        const uint64_t indirect = b & 0xFFFFFFFF00000000ull;
        if (indirect != 0)
        {
            if ((b & (F(6, 0x7F) | F(4, 0xFF) | F(5, 0xFF))) != 0)
            {
                if ((b & (F(4, 0xFF) | F(5, 0xFF) | F(6, 0x01))) != 0 && Succeeded1(r))
                {
                    hw.PipelinedPointers = defaults->Hardware.PipelinedPointers;
                    c.SetDirectStateDirty(DIRECT_STATE_DIRTY_PIPELINED_POINTERS);
                    r = cache->GetPipelineStatePointers();
                }
                if ((b & F(6, 0x3E)) != 0 && Succeeded1(r))
                {
                    hw.CommandStreamerUnit = defaults->Hardware.CommandStreamerUnit;
                    hw.ConstantBuffer = defaults->Hardware.ConstantBuffer;
                    c.SetDirectStateDirty(DIRECT_STATE_DIRTY_COMMAND_STREAMER_URB);
                    c.SetDirectStateDirty(DIRECT_STATE_DIRTY_CONSTANT_BUFFER);
                    r = stream->GetCommandStreamerUnitState();
                }
                if ((b & F(6, 0x40)) != 0 && Succeeded1(r))
                {
                    hw.SystemInstructionPointer = defaults->Hardware.SystemInstructionPointer;
                    c.SetDirectStateDirty(DIRECT_STATE_DIRTY_SYSTEM_INSTRUCTION_POINTER);
                    r = cache->GetSystemInstructionState();
                }
            }
            if ((b & (F(6, 0x80) | F(7, 0x0F))) != 0)
            {
                if (!Succeeded1(r))
                {
                    skipToExceptionControl = true;
                }
                else
                {
                    hw.BindingTablePointers = defaults->Hardware.BindingTablePointers;
                    c.SetDirectStateDirty(DIRECT_STATE_DIRTY_BINDING_TABLE_POINTERS);
                    r = stream->GetBindingTablePointers();
                }
            }
            if (!skipToExceptionControl && Succeeded1(r))
            {
                cache->SetIndirectStateInactive();
                r = cache->SetIndirectStateActive();
                if (Succeeded1(r))
                {
                    stream->SetIndirectStateInactive();
                    r = stream->SetIndirectStateActive();
                }
            }
        }
    }

    // 7. Exception control.
    {
        const uint32_t value = HasSystemInstructionKernelProgram() ? kExceptionControlSystemRoutine
                                                                   : kExceptionControlNone;
        hw.LoadRegisterImmediate[kExceptionControlLoad].DW[2] = value;
        if (lastSent->Hardware.LoadRegisterImmediate[kExceptionControlLoad].DW[2] != value)
        {
            c.SetDirectStateDirty(DIRECT_STATE_DIRTY_EXCEPTION_CONTROL);
        }
    }

    // 8. What the GPU will receive becomes the last-sent image.
    if (c.Gen4.BindPipelineDirtyFlags != 0 && Succeeded1(r))
    {
        SyncIndirectState();
        SyncNonorthogonalState();
        c.Gen4.BindPipelineDirtyFlags = 0;
    }
    // 9.
    return r;
}

void CGen4PrivateStateProcessor::SyncNonorthogonalState()
{
    SGen4StateProcessorContext* context = CurrentSWStateContext();
    SGen4StateProcessorContext* lastSent = LastSentSWStateContext();
    if (context == nullptr || lastSent == nullptr)
    {
        return;
    }
    lastSent->Public.primitiveTopology = context->Public.primitiveTopology;
    lastSent->Gen4.PointSizeSource = context->Gen4.PointSizeSource;
    if (context->IsGen4Dirty(GEN4_DIRTY_RENDER_TARGET_WRITE_ENABLES))
    {
        std::memcpy(lastSent->Gen4.RenderTargetComponentWriteEnables,
                    context->Gen4.RenderTargetComponentWriteEnables,
                    sizeof(lastSent->Gen4.RenderTargetComponentWriteEnables));
    }
    context->Public.SetApiDirtyFlags(0);
    context->Gen4.Gen4DirtyFlags = 0;
}
} // namespace GHAL3D
