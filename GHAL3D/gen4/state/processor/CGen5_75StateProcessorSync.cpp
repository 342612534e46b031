// CGen5_75StateProcessorSync.cpp: what family 7 adds to validation, syncing and sending: the
// separate stencil and hierarchical depth buffers with their patch headers, the depth clear
// parameters, the monochrome filter size and the depth-clear and exception-control register
// loads, written after the commands of families 4 to 6 (and so after the pipeline tag).
#include <cstring>

#include "GHAL3D/CContext.h"
#include "GHAL3D/gen4/state/processor/CGen5_75StateProcessor.h"

namespace GHAL3D
{
namespace
{
// The cast widens the 1 before the shift, because a plain int could not reach the upper half of
// the 64-bit dirty word. Flag(40), for instance, has bit 40 alone set.
constexpr uint64_t Flag(unsigned int n)
{
    return uint64_t(1) << n;
}

// A null context gives a null interface, and the two size methods then count no patch headers.
GhalInterface* GhalOf(const CContext* context)
{
    return context != nullptr ? static_cast<GhalInterface*>(context->GlobalData()) : nullptr;
}

// The clear parameters go with every depth buffer as well.
bool SendsClearParams(uint64_t flags)
{
    // GetSyncStateSize and SyncState both ask this one question, so the bytes counted and the
    // bytes written cannot disagree about the clear parameters.
    return (flags & (Flag(DIRECT_STATE_DIRTY_DEPTH_CLEAR_PARAMETERS) |
                     Flag(DIRECT_STATE_DIRTY_DEPTH_BUFFER))) != 0;
}

// Takes back a dirty flag when the member's current image equals the last sent one byte for byte,
// so that SyncState does not write it again. The flag number must be below 64, since the clearing
// rewrites dirty word 0 alone.
template <class T>
void DropEqual(SGen4StateProcessorContext& context, const SGen4StateProcessorContext& lastSent,
               unsigned int flag, T G4HDL::S3DStateContext::*member)
{
    if (context.IsDirectStateDirty(flag) &&
        std::memcmp(&(context.Hardware.*member), &(lastSent.Hardware.*member), sizeof(T)) == 0)
    {
        context.SetDirectStateDirtyFlags(0, context.GetDirectStateDirtyFlags(0) & ~Flag(flag));
    }
}
} // namespace

RETVAL CGen5_75StateProcessor::ValidateState()
{
    CGen5StateProcessor::ValidateState();
    SGen4StateProcessorContext* context = Gen4StateProcessorContext();
    const SGen4StateProcessorContext* lastSent = LastSentSWStateContext();
    // Dropping the clear-parameter flag does not hold that command back while the depth buffer is
    // dirty, because SendsClearParams accepts either flag.
    if (context != nullptr && lastSent != nullptr)
    {
        DropEqual(*context, *lastSent, DIRECT_STATE_DIRTY_DEPTH_CLEAR_PARAMETERS,
                  &G4HDL::S3DStateContext::ClearParams);
        DropEqual(*context, *lastSent, DIRECT_STATE_DIRTY_MONOCHROME_FILTER_SIZE,
                  &G4HDL::S3DStateContext::MonofilterSize);
    }
    return RETVAL_SUCCESS;
}

// Adds up the bytes SyncState will write for the same dirty flags. A command added to one of the
// two methods needs the same condition and size in the other, or the caller's space will not fit
// the output.
unsigned int CGen5_75StateProcessor::GetSyncStateSize() const
{
    const unsigned int general = CGen5StateProcessor::GetSyncStateSize();
    // A zero from the base class ends the count here, before the context is dereferenced for its
    // flags.
    if (general == 0)
    {
        return 0;
    }
    GhalInterface* ghal = GhalOf(Context());
    const uint64_t flags = Gen4StateProcessorContext()->GetDirectStateDirtyFlags(0);
    unsigned int bytes = general;
    if ((flags & Flag(DIRECT_STATE_DIRTY_STENCIL_BUFFER)) != 0)
    {
        bytes += sizeof(G4HDL::S3DStateStencilBuffer);
        // The patch header has its own size, which depends on the private data of the buffer, and
        // is counted together with the command it precedes.
        bytes += ghal != nullptr
                     ? ghal->getStencilBufferPatchHeaderSize(GetStencilBufferPrivateData())
                     : 0;
    }
    if ((flags & Flag(DIRECT_STATE_DIRTY_HIER_DEPTH_BUFFER)) != 0)
    {
        bytes += sizeof(G4HDL::S3DStateHierDepthBuffer);
        bytes += ghal != nullptr
                     ? ghal->getHeirDepthBufferPatchHeaderSize(GetHeirDepthBufferPrivateData())
                     : 0;
    }
    if (SendsClearParams(flags))
    {
        bytes += sizeof(G4HDL::S3DStateClearParams);
    }
    if ((flags & Flag(DIRECT_STATE_DIRTY_MONOCHROME_FILTER_SIZE)) != 0)
    {
        bytes += sizeof(G4HDL::S3DStateMonofilterSize);
    }
    if ((flags & Flag(DIRECT_STATE_DIRTY_DEPTH_CLEAR)) != 0)
    {
        // Depth clear and exception control each take one register load, so both flags together
        // add two of these commands.
        bytes += sizeof(G4HDL::SMILoadRegisterImmediate);
    }
    if ((flags & Flag(DIRECT_STATE_DIRTY_EXCEPTION_CONTROL)) != 0)
    {
        bytes += sizeof(G4HDL::SMILoadRegisterImmediate);
    }
    return bytes;
}

// Puts the patch header in front of the command and moves the buffer pointer past it. Without a
// GHAL interface the command stands alone.
void CGen5_75StateProcessor::WriteStencilBuffer(unsigned char*& buffer)
{
    if (Ghal() != nullptr)
    {
        buffer = Ghal()->writeStencilBufferPatchHeader(buffer, GetStencilBufferPrivateData());
    }
    WriteImage(buffer, &G4HDL::S3DStateContext::StencilBuffer);
}

void CGen5_75StateProcessor::WriteHierDepthBuffer(unsigned char*& buffer)
{
    if (Ghal() != nullptr)
    {
        buffer = Ghal()->writeHeirDepthBufferPatchHeader(buffer, GetHeirDepthBufferPrivateData());
    }
    WriteImage(buffer, &G4HDL::S3DStateContext::HierDepthBuffer);
}

// Slot 1 carries the depth-clear load and slot 2 the exception-control load. Neither context
// pointer is tested here, so the callers must have both contexts in place.
void CGen5_75StateProcessor::WriteRegisterLoad(unsigned char*& buffer, unsigned int index)
{
    WriteStateImage(buffer, m_pGen4Context->Hardware.LoadRegisterImmediate[index],
                    LastSentSWStateContext()->Hardware.LoadRegisterImmediate[index]);
}

RETVAL CGen5_75StateProcessor::SyncState(unsigned char*& buffer)
{
    const SGen4StateProcessorContext* context = Gen4StateProcessorContext();
    // The flags are copied before the base class runs, so the tests below do not depend on what
    // its sync does to the dirty word. A null context leaves them at 0 and nothing is added.
    const uint64_t flags = context != nullptr ? context->GetDirectStateDirtyFlags(0) : 0;
    const RETVAL result = CGen5StateProcessor::SyncState(buffer);
    // RETVAL_FAILED alone stops the family-7 commands; another result lets them follow and is
    // handed back at the end.
    if (result == RETVAL_FAILED)
    {
        return result;
    }
    if ((flags & Flag(DIRECT_STATE_DIRTY_STENCIL_BUFFER)) != 0)
    {
        WriteStencilBuffer(buffer);
    }
    if ((flags & Flag(DIRECT_STATE_DIRTY_HIER_DEPTH_BUFFER)) != 0)
    {
        WriteHierDepthBuffer(buffer);
    }
    if (SendsClearParams(flags))
    {
        WriteImage(buffer, &G4HDL::S3DStateContext::ClearParams);
    }
    if ((flags & Flag(DIRECT_STATE_DIRTY_MONOCHROME_FILTER_SIZE)) != 0)
    {
        WriteImage(buffer, &G4HDL::S3DStateContext::MonofilterSize);
    }
    if ((flags & Flag(DIRECT_STATE_DIRTY_DEPTH_CLEAR)) != 0)
    {
        WriteRegisterLoad(buffer, 1);
    }
    if ((flags & Flag(DIRECT_STATE_DIRTY_EXCEPTION_CONTROL)) != 0)
    {
        WriteRegisterLoad(buffer, 2);
    }
    return result;
}

// Counts the full set of commands without looking at dirty flags, matching SendState, which writes
// them unconditionally.
unsigned int CGen5_75StateProcessor::GetSendStateSize() const
{
    GhalInterface* ghal = GhalOf(Context());
    unsigned int bytes =
        CGen5StateProcessor::GetSendStateSize() + sizeof(G4HDL::S3DStateStencilBuffer) +
        sizeof(G4HDL::S3DStateHierDepthBuffer) + sizeof(G4HDL::S3DStateClearParams) +
        sizeof(G4HDL::S3DStateMonofilterSize) + 2 * sizeof(G4HDL::SMILoadRegisterImmediate);
    if (ghal != nullptr)
    {
        bytes += ghal->getStencilBufferPatchHeaderSize(GetStencilBufferPrivateData());
        bytes += ghal->getHeirDepthBufferPatchHeaderSize(GetHeirDepthBufferPrivateData());
    }
    return bytes;
}

// Writes the full state in the same order as SyncState, with the base class's commands first.
RETVAL CGen5_75StateProcessor::SendState(unsigned char*& buffer)
{
    const RETVAL result = CGen5StateProcessor::SendState(buffer);
    if (result == RETVAL_FAILED)
    {
        return result;
    }
    WriteStencilBuffer(buffer);
    WriteHierDepthBuffer(buffer);
    WriteImage(buffer, &G4HDL::S3DStateContext::ClearParams);
    WriteImage(buffer, &G4HDL::S3DStateContext::MonofilterSize);
    WriteRegisterLoad(buffer, 1);
    WriteRegisterLoad(buffer, 2);
    return result;
}
} // namespace GHAL3D
