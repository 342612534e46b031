// g575_primitive.cpp: GHALSendPrimitive, GHALSendPrimitiveConverted and glrQuorlSyncState.
#include "Common/GLRenderer/Tovik/Gen575/draw/g575_primitive.h"

#include "Common/GLRenderer/Tovik/Gen575/draw/g575_databuffer.h"
#include "Common/GLRenderer/Tovik/Gen575/device/g575_error.h"
#include "Common/GLRenderer/Tovik/Gen575/context/g575_ghal.h"
#include "Common/GLRenderer/Tovik/Gen575/context/g575_submit.h"
#include "GHAL3D/CContext.h"
#include "GHAL3D/CPublicCommandTransport.h"
#include "GHAL3D/CPublicStateProcessor.h"
#include "GHAL3D/api/CPrivatePrimitiveProcessor.h"

namespace
{
// Bits of BindPipeline's result.
constexpr GHAL3D::RETVAL kBound = 0x1;
constexpr GHAL3D::RETVAL kCannotBind = 0x2;
constexpr GHAL3D::RETVAL kFlushFirst = 0x4;
constexpr GHAL3D::RETVAL kFreeSystemMemory = 0x8;
constexpr GHAL3D::RETVAL kFreeVideoMemory = 0x10;
constexpr uint32_t kG575InvalidOperation = 0x502; // GL_INVALID_OPERATION
constexpr uint32_t kG575OutOfMemory = 0x505;      // GL_OUT_OF_MEMORY
// Rounds of one remedy the binding tries at most.
constexpr unsigned int kRemedyAttempts = 3;

GHAL3D::CPublicPrimitiveProcessor* PrimitiveProcessor(const GLDContextRec* ctx)
{
    return ctx->hw.ghal == nullptr ? nullptr : ctx->hw.ghal->PrimitiveProcessor();
}

// The binding loop; its last result. A flush asked for makes the state sync send everything.
GHAL3D::RETVAL Bind(GLDContextRec* ctx, bool& sendAll)
{
    GHAL3D::CPublicStateProcessor* sp = ctx->stateProcessor;
    unsigned int flushes = 0;
    unsigned int systemAttempts = 0;
    unsigned int videoAttempts = 0;
    for (;;)
    {
        const GHAL3D::RETVAL r = sp->BindPipeline();
        bool remedy = false;
        if ((r & kFlushFirst) != 0)
        {
            gldFlush(ctx);
            sendAll = true;
            remedy = true;
            ++flushes;
        }
        if ((r & kFreeSystemMemory) != 0)
        {
            remedy = ctx->hw.ghal->FreeSystemMemory() || remedy;
            ++systemAttempts;
        }
        if ((r & kFreeVideoMemory) != 0)
        {
            remedy = ctx->hw.ghal->FreeVideoMemory() || remedy;
            ++videoAttempts;
        }
        if ((r & (kBound | kCannotBind)) != 0 && !remedy)
        {
            return r;
        }
        if (flushes >= kRemedyAttempts || systemAttempts >= kRemedyAttempts ||
            videoAttempts >= kRemedyAttempts)
        {
            return r;
        }
        if ((r & (kBound | kCannotBind | kFreeVideoMemory)) == 0 && !remedy)
        {
            return r;
        }
    }
}

// Reserves the state's bytes without flushing, lets `write` fill them and gives back what it
// did not write; false when the current buffer cannot take them.
template <class Write> bool WriteState(GLDContextRec* ctx, unsigned int size, Write write)
{
    uint64_t start = 0;
    uint64_t end = 0;
    if (g575GetCommandBufferSpaceInByte(ctx, size, true, &start, &end) == 0)
    {
        return false;
    }
    unsigned char* position = reinterpret_cast<unsigned char*>(static_cast<uintptr_t>(start));
    write(position);
    const uint64_t at = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(position));
    g575CommandTransport(ctx)->PutSpace(static_cast<unsigned int>(at < end ? end - at : 0));
    return true;
}

int Sync(GLDContextRec* ctx, bool sendAll, bool retried)
{
    GHAL3D::CPublicStateProcessor* sp = ctx->stateProcessor;
    if (sp == nullptr || ctx->hw.ghal == nullptr || g575CommandTransport(ctx) == nullptr)
    {
        return 0;
    }
    if ((Bind(ctx, sendAll) & kBound) == 0)
    {
        // A program whose kernel cannot be made draws nothing: the stage and the word are kept
        // for the host (integer parameter kG575ParameterKernelFailure), and the draw is an
        // invalid operation, or out of memory when the compiler only ran out of it (the
        // binding's remedies freed what they could).
        const GHAL3D::CPublicStateProcessor::SKernelFailure failure = sp->GetKernelFailure();
        if (failure.word != 0)
        {
            ctx->hw.kernelFailure[0] = failure.stage;
            ctx->hw.kernelFailure[1] = failure.word;
            const bool memory = (failure.word & kCannotBind) == 0 &&
                                (failure.word & (kFreeSystemMemory | kFreeVideoMemory)) != 0;
            glrSetError(ctx, memory ? kG575OutOfMemory : kG575InvalidOperation);
        }
        return 0;
    }
    ctx->hw.kernelFailure[0] = 0;
    ctx->hw.kernelFailure[1] = 0;
    uint32_t& forced = ctx->hw.forcedDirty;
    bool written = false;
    if (!sendAll && (forced & kG575ForceAllState) == 0)
    {
        sp->ValidateState();
        if (forced != 0)
        {
            sp->ForceDirtyState(forced);
        }
        if (!sp->IsStateDirty())
        {
            forced = 0;
            return 1;
        }
        written = WriteState(ctx, sp->GetSyncStateSize(),
                             [&](unsigned char*& position) { sp->SyncState(position); });
    }
    else
    {
        written = WriteState(ctx, sp->GetSendStateSize(),
                             [&](unsigned char*& position) { sp->SendState(position); });
    }
    if (written)
    {
        forced = 0;
        return 1;
    }
    if (retried)
    {
        return 0; // the whole state does not fit even a fresh buffer
    }
    // The state goes whole into a fresh buffer. Should that fail too, the next sync sends the
    // whole state again, and then also what the forced-dirty word asked for.
    const uint32_t kept = forced;
    gldFlush(ctx);
    const int result = Sync(ctx, true, true);
    if (result == 0)
    {
        forced |= kept | kG575ForceAllState;
    }
    return result;
}

// Reserves room for one primitive command, submitting a full buffer (which sends the whole
// state into the next one): false, with nothing reserved, when there is none or the state could
// not be sent into the new buffer.
bool ReservePrimitive(GLDContextRec* ctx, unsigned int size, uint64_t& start, uint64_t& end)
{
    if (g575GetCommandBufferSpaceInByte(ctx, size, false, &start, &end) == 0)
    {
        return false;
    }
    if ((ctx->hw.forcedDirty & kG575ForceAllState) != 0)
    {
        // The buffer was replaced and its state could not be sent: a primitive there would
        // draw with none.
        g575CommandTransport(ctx)->PutSpace(static_cast<unsigned int>(end - start));
        return false;
    }
    return true;
}

// Writes the primitive command into a reservation and gives back the rest; the position after
// the command.
unsigned char* PutPrimitive(GLDContextRec* ctx, GHAL3D::CPublicPrimitiveProcessor* pp,
                            uint64_t start, uint64_t end)
{
    unsigned char* position = reinterpret_cast<unsigned char*>(static_cast<uintptr_t>(start));
    pp->SendPrimitive(position);
    const uint64_t at = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(position));
    g575CommandTransport(ctx)->PutSpace(static_cast<unsigned int>(at < end ? end - at : 0));
    return position;
}
} // namespace

int glrQuorlSyncState(GLDContextRec* ctx, bool sendAll)
{
    return ctx == nullptr ? 0 : Sync(ctx, sendAll, false);
}

void GHALSendPrimitive(GLDContextRec* ctx, unsigned int accessType, unsigned int topology,
                       unsigned int vertexCount)
{
    GHAL3D::CPublicPrimitiveProcessor* pp = ctx == nullptr ? nullptr : PrimitiveProcessor(ctx);
    DataBufferManager* m = ctx == nullptr ? nullptr : ctx->hw.dataBufferManager;
    if (pp == nullptr || m == nullptr || ctx->stateProcessor == nullptr)
    {
        return;
    }
    ctx->stateProcessor->SetPrimitiveTopology(
        static_cast<GHAL3D::PRIMITIVE_TOPOLOGY_TYPE>(topology));
    pp->SetAccessType(static_cast<GHAL3D::PRIMITIVE_ACCESS_TYPE>(accessType));
    pp->SetStartVertex(m->current->firstVertex);
    pp->SetVertexCount(vertexCount);
    if (glrQuorlSyncState(ctx, false) == 0)
    {
        return;
    }
    uint64_t start = 0;
    uint64_t end = 0;
    if (!ReservePrimitive(ctx, pp->GetPrimitiveSize(), start, end))
    {
        return;
    }
    PutPrimitive(ctx, pp, start, end);
    UpdateVertexLocationOffset(m, ctx, vertexCount);
}

unsigned char* GHALSendPrimitiveConverted(GLDContextRec* ctx, unsigned int vertexCount)
{
    GHAL3D::CPublicPrimitiveProcessor* pp = ctx == nullptr ? nullptr : PrimitiveProcessor(ctx);
    DataBufferManager* m = ctx == nullptr ? nullptr : ctx->hw.dataBufferManager;
    if (pp == nullptr || m == nullptr || ctx->stateProcessor == nullptr)
    {
        return nullptr;
    }
    const unsigned int size = pp->GetPrimitiveSize();
    ctx->stateProcessor->SetPrimitiveTopology(
        static_cast<GHAL3D::PRIMITIVE_TOPOLOGY_TYPE>(kG575Polygon));
    pp->SetAccessType(static_cast<GHAL3D::PRIMITIVE_ACCESS_TYPE>(0));
    pp->SetVertexCount(4);
    if (glrQuorlSyncState(ctx, false) == 0)
    {
        return nullptr;
    }
    unsigned char* last = nullptr;
    for (unsigned int k = 0; k + 4 <= vertexCount; k += 4)
    {
        pp->SetStartVertex(m->current->firstVertex);
        uint64_t start = 0;
        uint64_t end = 0;
        if (!ReservePrimitive(ctx, size, start, end))
        {
            break;
        }
        last = PutPrimitive(ctx, pp, start, end);
        UpdateVertexLocationOffset(m, ctx, 4);
    }
    return last;
}
