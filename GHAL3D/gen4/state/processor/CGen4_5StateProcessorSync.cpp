// CGen4_5StateProcessorSync.cpp: what families 4, 6 and 7 add to validation, syncing and
// sending: the antialiased-line parameters and the four GS stream vertex-buffer indexes,
// written after the general commands.
#include <cstring>

#include "GHAL3D/gen4/state/processor/CGen4_5StateProcessor.h"

namespace GHAL3D
{
namespace
{
constexpr uint64_t Flag(unsigned int n)
{
    return uint64_t(1) << n;
}

// The slots' flags are consecutive bits, so slot 2 tests the first index flag's number plus 2. The
// size count and the sync writer both ask here, which keeps their choices alike.
bool IsSvbIndexFlagged(uint64_t flags, unsigned int slot)
{
    return (flags & Flag(DIRECT_STATE_DIRTY_GS_SVB_INDEX + slot)) != 0;
}
} // namespace

RETVAL CGen4_5StateProcessor::ValidateState()
{
    // The general validation runs first; the comparison below then looks at the flags as it left
    // them.
    CGen4PrivateStateProcessor::ValidateState();
    SGen4StateProcessorContext* context = Gen4StateProcessorContext();
    const SGen4StateProcessorContext* lastSent = LastSentSWStateContext();
    // A flagged image equal to the one last sent loses its flag, so neither GetSyncStateSize nor
    // SyncState counts it. Without a last-sent context there is nothing to compare with and the
    // flag stays.
    if (context != nullptr && lastSent != nullptr &&
        context->IsDirectStateDirty(DIRECT_STATE_DIRTY_AA_LINE_PARAMETERS) &&
        std::memcmp(&context->Hardware.AALineParameters, &lastSent->Hardware.AALineParameters,
                    sizeof(G4HDL::S3DStateAALineParameters)) == 0)
    {
        context->SetDirectStateDirtyFlags(0, context->GetDirectStateDirtyFlags(0) &
                                                 ~Flag(DIRECT_STATE_DIRTY_AA_LINE_PARAMETERS));
    }
    return RETVAL_SUCCESS;
}

unsigned int CGen4_5StateProcessor::GetSyncStateSize() const
{
    const unsigned int general = CGen4PrivateStateProcessor::GetSyncStateSize();
    // Nothing is added to a general size of 0, and the context is dereferenced only once the
    // general form has reported bytes to write.
    if (general == 0)
    {
        return 0;
    }
    const uint64_t flags = Gen4StateProcessorContext()->GetDirectStateDirtyFlags(0);
    unsigned int bytes = general;
    if ((flags & Flag(DIRECT_STATE_DIRTY_AA_LINE_PARAMETERS)) != 0)
    {
        bytes += sizeof(G4HDL::S3DStateAALineParameters);
    }
    for (unsigned int slot = 0; slot < G4HDL::kGsSvbIndexImageCount; ++slot)
    {
        if (IsSvbIndexFlagged(flags, slot))
        {
            bytes += sizeof(G4HDL::S3DStateGsSvbIndex);
        }
    }
    return bytes;
}

RETVAL CGen4_5StateProcessor::SyncState(unsigned char*& buffer)
{
    const SGen4StateProcessorContext* context = Gen4StateProcessorContext();
    // Taken before the general SyncState, which clears the flags; read after it, they would no
    // longer show the line parameters or indexes as pending. A null context gives 0, so neither
    // image below is written.
    const uint64_t flags = context != nullptr ? context->GetDirectStateDirtyFlags(0) : 0;
    const RETVAL result = CGen4PrivateStateProcessor::SyncState(buffer);
    if (result == RETVAL_FAILED)
    {
        return result;
    }
    // This test and the one in the loop mirror GetSyncStateSize. An image added to one method
    // needs the same condition in the other, or the size and the bytes written drift apart.
    if ((flags & Flag(DIRECT_STATE_DIRTY_AA_LINE_PARAMETERS)) != 0)
    {
        WriteImage(buffer, &G4HDL::S3DStateContext::AALineParameters);
    }
    for (unsigned int slot = 0; slot < G4HDL::kGsSvbIndexImageCount; ++slot)
    {
        if (IsSvbIndexFlagged(flags, slot))
        {
            WriteStateImage(buffer, m_pGen4Context->Hardware.GsSvbIndex[slot],
                            LastSentSWStateContext()->Hardware.GsSvbIndex[slot]);
        }
    }
    return result;
}

// Takes no account of flags: SendState writes the line parameters and every index image each time,
// so all of them are counted.
unsigned int CGen4_5StateProcessor::GetSendStateSize() const
{
    return CGen4PrivateStateProcessor::GetSendStateSize() +
           sizeof(G4HDL::S3DStateAALineParameters) +
           G4HDL::kGsSvbIndexImageCount * sizeof(G4HDL::S3DStateGsSvbIndex);
}

RETVAL CGen4_5StateProcessor::SendState(unsigned char*& buffer)
{
    const RETVAL result = CGen4PrivateStateProcessor::SendState(buffer);
    if (result == RETVAL_FAILED)
    {
        return result;
    }
    // Same order as in SyncState, after the general commands, but without looking at the flags.
    WriteImage(buffer, &G4HDL::S3DStateContext::AALineParameters);
    for (unsigned int slot = 0; slot < G4HDL::kGsSvbIndexImageCount; ++slot)
    {
        WriteStateImage(buffer, m_pGen4Context->Hardware.GsSvbIndex[slot],
                        LastSentSWStateContext()->Hardware.GsSvbIndex[slot]);
    }
    return result;
}
} // namespace GHAL3D
