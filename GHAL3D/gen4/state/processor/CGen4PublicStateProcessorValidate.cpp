// CGen4PublicStateProcessorValidate.cpp: validation of the current context against what the
// GPU last received, the cleanliness test and the operations that mark state for sending.
//
// Validation drops the command dirty flag of every compared image that is byte-equal to the
// last-sent context's copy, so a state set back to what the GPU already has costs no command,
// and raises the flags that other changes imply: a new command-streamer URB state reallocates
// the URB, a new URB fence resends the constant buffer, new heap bases resend every pointer
// into them, and the depth buffer or binding tables resend the indirect state.
#include <cstring>

#include "GHAL3D/gen4/state/processor/CGen4PublicStateProcessor.h"

namespace GHAL3D
{
namespace
{
// Bit 13 of the URB fence's first dword: the command streamer's reallocation request; bits 8
// to 13 are the requests of all six units.
constexpr uint32_t kCommandStreamerReallocation = 1u << 13;
constexpr uint32_t kAllReallocations = 0x3Fu << 8;
// The render-cache-flush inhibit of the flush image.
constexpr uint32_t kFlushRenderCacheInhibit = 1u << 2;

constexpr uint64_t Flag(unsigned int n)
{
    return uint64_t(1) << n;
}

// The current context's flags with the images that equal the last-sent copies dropped.
class CImageDrop
{
public:
    CImageDrop(uint64_t& flags, const G4HDL::S3DStateContext& current,
               const G4HDL::S3DStateContext& lastSent)
        : m_Flags(flags), m_Current(current), m_LastSent(lastSent)
    {
    }
    bool IsSet(unsigned int flag) const { return (m_Flags & Flag(flag)) != 0; }
    // Whether the image member is byte-equal in both contexts.
    template <class T> bool Equal(T G4HDL::S3DStateContext::*member) const
    {
        return std::memcmp(&(m_Current.*member), &(m_LastSent.*member), sizeof(T)) == 0;
    }
    template <class T> void Drop(unsigned int flag, T G4HDL::S3DStateContext::*member)
    {
        if (IsSet(flag) && Equal(member))
        {
            m_Flags &= ~Flag(flag);
        }
    }

private:
    uint64_t& m_Flags;
    const G4HDL::S3DStateContext& m_Current;
    const G4HDL::S3DStateContext& m_LastSent;
};
} // namespace

bool CGen4PublicStateProcessor::IsStateClean() const
{
    const SGen4StateProcessorContext* context = m_pGen4Context;
    return context == nullptr ||
           (context->GetDirectStateDirtyFlags(0) | context->GetDirectStateDirtyFlags(1)) == 0;
}

RETVAL CGen4PublicStateProcessor::ValidateState()
{
    SGen4StateProcessorContext* context = m_pGen4Context;
    const SGen4StateProcessorContext* lastSent = LastSentSWStateContext();
    if (context == nullptr || lastSent == nullptr)
    {
        return RETVAL_SUCCESS;
    }
    G4HDL::S3DStateContext& current = context->Hardware;
    uint64_t flags = context->GetDirectStateDirtyFlags(0);
    if (!IsStateClean())
    {
        CImageDrop images(flags, current, lastSent->Hardware);
        using H = G4HDL::S3DStateContext;
        images.Drop(DIRECT_STATE_DIRTY_PIPELINE_SELECT, &H::PipelineSelect);
        if (images.IsSet(DIRECT_STATE_DIRTY_COMMAND_STREAMER_URB))
        {
            if (images.Equal(&H::CommandStreamerUnit))
            {
                flags &= ~Flag(DIRECT_STATE_DIRTY_COMMAND_STREAMER_URB);
            }
            else
            {
                current.URBFence.DW[0] |= kCommandStreamerReallocation;
                flags |= Flag(DIRECT_STATE_DIRTY_URB_FENCE);
            }
        }
        images.Drop(DIRECT_STATE_DIRTY_SYSTEM_INSTRUCTION_POINTER, &H::SystemInstructionPointer);

        for (unsigned int i = 0; i < G4HDL::kChromaKeyImageCount; ++i)
        {
            const unsigned int flag = DIRECT_STATE_DIRTY_CHROMA_KEY + i;
            if (images.IsSet(flag) &&
                std::memcmp(&current.ChromaKey[i], &lastSent->Hardware.ChromaKey[i],
                            sizeof(current.ChromaKey[i])) == 0)
            {
                flags &= ~Flag(flag);
            }
        }
        images.Drop(DIRECT_STATE_DIRTY_CONSTANT_COLOR, &H::ConstantColor);
        images.Drop(DIRECT_STATE_DIRTY_GLOBAL_DEPTH_OFFSET_CLAMP, &H::GlobalDepthOffsetClamp);
        images.Drop(DIRECT_STATE_DIRTY_LINE_STIPPLE, &H::LineStipple);
        images.Drop(DIRECT_STATE_DIRTY_POLYGON_STIPPLE_OFFSET, &H::PolyStippleOffset);
        images.Drop(DIRECT_STATE_DIRTY_POLYGON_STIPPLE_PATTERN, &H::PolyStipplePattern);
        images.Drop(DIRECT_STATE_DIRTY_SAMPLER_PALETTE_LOAD, &H::SamplerPaletteLoad);
        // The index buffer is one flag for its patch record and its command.
        if (images.IsSet(DIRECT_STATE_DIRTY_INDEX_BUFFER) &&
            images.Equal(&H::IndexBufferPatchHeader) && images.Equal(&H::IndexBuffer))
        {
            flags &= ~Flag(DIRECT_STATE_DIRTY_INDEX_BUFFER);
        }
        images.Drop(DIRECT_STATE_DIRTY_VERTEX_FETCH_STATISTICS, &H::VertexFetchStatistics);
        images.Drop(DIRECT_STATE_DIRTY_PIPELINED_POINTERS, &H::PipelinedPointers);

        if (images.IsSet(DIRECT_STATE_DIRTY_URB_FENCE))
        {
            current.URBFence.DW[0] |= kCommandStreamerReallocation;
            flags |= Flag(DIRECT_STATE_DIRTY_CONSTANT_BUFFER);
        }
        if (images.IsSet(DIRECT_STATE_DIRTY_STATE_BASE_ADDRESS))
        {
            flags |= Flag(DIRECT_STATE_DIRTY_BINDING_TABLE_POINTERS) |
                     Flag(DIRECT_STATE_DIRTY_PIPELINED_POINTERS) |
                     Flag(DIRECT_STATE_DIRTY_CONSTANT_BUFFER);
        }
    }
    constexpr uint64_t kIndirectTriggers = Flag(DIRECT_STATE_DIRTY_DEPTH_BUFFER) |
                                           Flag(DIRECT_STATE_DIRTY_BINDING_TABLE_POINTERS) |
                                           Flag(DIRECT_STATE_DIRTY_STATE_BASE_ADDRESS);
    if ((flags & kIndirectTriggers) != 0 || m_IndirectStateForcedDirty != 0)
    {
        flags |= Flag(DIRECT_STATE_DIRTY_URB_FENCE) | Flag(DIRECT_STATE_DIRTY_CONSTANT_BUFFER) |
                 Flag(DIRECT_STATE_DIRTY_PIPELINED_POINTERS);
        m_IndirectStateForcedDirty = 0;
    }
    context->SetDirectStateDirtyFlags(0, flags);
    current.URBFence.DW[0] |= kAllReallocations;
    return RETVAL_SUCCESS;
}

void CGen4PublicStateProcessor::SetReadAfterWriteHazard()
{
    if (SGen4StateProcessorContext* context = m_pGen4Context)
    {
        context->Hardware.Flush.DW[0] &= ~kFlushRenderCacheInhibit;
        context->SetDirectStateDirty(DIRECT_STATE_DIRTY_PIPE_CONTROL_FLUSH);
    }
}

void CGen4PublicStateProcessor::ForceDirtyState(unsigned int mask)
{
    SGen4StateProcessorContext* context = m_pGen4Context;
    if (context == nullptr)
    {
        return;
    }
    if ((mask & 1u) != 0)
    {
        context->SetDirectStateDirty(DIRECT_STATE_DIRTY_CONSTANT_BUFFER);
    }
    if ((mask & 2u) != 0)
    {
        context->SetDirectStateDirty(DIRECT_STATE_DIRTY_DRAWING_RECTANGLE);
    }
    if ((mask & 4u) != 0)
    {
        context->SetDirectStateDirty(DIRECT_STATE_DIRTY_BINDING_TABLE_POINTERS);
        context->SetDirectStateDirty(DIRECT_STATE_DIRTY_CONSTANT_BUFFER);
    }
    if ((mask & 8u) != 0)
    {
        ForceIndirectStateDirty();
    }
}

void CGen4PublicStateProcessor::ForceIndirectStateDirty()
{
    if (SGen4StateProcessorContext* context = m_pGen4Context)
    {
        context->SetDirectStateDirty(DIRECT_STATE_DIRTY_PIPELINED_POINTERS);
        context->SetDirectStateDirty(DIRECT_STATE_DIRTY_CONSTANT_BUFFER);
        context->SetDirectStateDirty(DIRECT_STATE_DIRTY_URB_FENCE);
    }
    m_IndirectStateForcedDirty = 1;
}
} // namespace GHAL3D
