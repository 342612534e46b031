// g575_primitive.cpp: GHALSendPrimitive and GHALSendPrimitiveConverted.
#include "Common/GLRenderer/Tovik/Gen575/draw/g575_primitive.h"

#include "Common/GLRenderer/Tovik/Gen575/draw/g575_databuffer.h"
#include "Common/GLRenderer/Tovik/Gen575/context/g575_submit.h"
#include "GHAL3D/CContext.h"
#include "GHAL3D/CPublicCommandTransport.h"
#include "GHAL3D/CPublicStateProcessor.h"
#include "GHAL3D/api/CPrivatePrimitiveProcessor.h"

namespace
{
GHAL3D::CPublicPrimitiveProcessor* PrimitiveProcessor(const GLDContextRec* ctx)
{
    return ctx->hw.ghal == nullptr ? nullptr : ctx->hw.ghal->PrimitiveProcessor();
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
