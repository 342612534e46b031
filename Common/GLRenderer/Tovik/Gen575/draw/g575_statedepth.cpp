// g575_statedepth.cpp: the depth groups of the hardware-state update: the depth test, the
// polygon depth offset, the one- and two-sided stencil test and the early depth test.
//
// The stencil and depth write enables and write masks belong to the write-mask group
// (g575_stateblend.cpp).
#include "Common/GLRenderer/Tovik/Gen575/context/g575_context.h"
#include "Common/GLRenderer/Tovik/Gen575/draw/g575_stategroups.h"
#include "GHAL3D/CPublicStateProcessor.h"

namespace
{
constexpr uint16_t kGLCW = 0x0900;
constexpr uint32_t kStencilEnabled = 0x1;
constexpr uint32_t kStencilBackEntry1 = 0x4;
constexpr uint32_t kMaxStencilReference = 255;

// A host stencil reference as the hardware's 8-bit value: the host keeps a signed word, so a
// negative one is sent as 0 rather than wrapping to a huge unsigned value.
unsigned int StencilReference(int32_t reference)
{
    if (reference < 0)
    {
        return 0;
    }
    return static_cast<uint32_t>(reference) > kMaxStencilReference
               ? kMaxStencilReference
               : static_cast<unsigned int>(reference);
}

void ProgramFront(GHAL3D::CPublicStateProcessor* sp, const GLDHostStencilFaceRec& face)
{
    sp->SetStencilTestMask(face.valueMask);
    sp->SetStencilPassDepthPassOperation(G575MapStencilOperation(face.depthPassOperation));
    sp->SetStencilPassDepthFailOperation(G575MapStencilOperation(face.depthFailOperation));
    sp->SetStencilFailOperation(G575MapStencilOperation(face.failOperation));
    sp->SetStencilTestFunction(G575MapCompareFunction(face.function));
    sp->SetStencilReferenceValue(StencilReference(face.reference));
}

void ProgramBack(GHAL3D::CPublicStateProcessor* sp, const GLDHostStencilFaceRec& face)
{
    sp->SetBackfaceStencilTestMask(face.valueMask);
    sp->SetBackfaceStencilPassDepthPassOperation(G575MapStencilOperation(face.depthPassOperation));
    sp->SetBackfaceStencilPassDepthFailOperation(G575MapStencilOperation(face.depthFailOperation));
    sp->SetBackfaceStencilFailOperation(G575MapStencilOperation(face.failOperation));
    sp->SetBackfaceStencilTestFunction(G575MapCompareFunction(face.function));
    sp->SetBackfaceStencilReferenceValue(StencilReference(face.reference));
}
} // namespace

GHAL3D::RENDERSTATE_STENCIL_OPERATION G575MapStencilOperation(uint32_t gl)
{
    using namespace GHAL3D;
    switch (gl)
    {
    case 0x0000:
        return RENDERSTATE_STENCIL_OPERATION_ZERO;
    case 0x1E01:
        return RENDERSTATE_STENCIL_OPERATION_REPLACE;
    case 0x1E02:
        return RENDERSTATE_STENCIL_OPERATION_INCREMENT_SATURATE;
    case 0x1E03:
        return RENDERSTATE_STENCIL_OPERATION_DECREMENT_SATURATE;
    case 0x8507:
        return RENDERSTATE_STENCIL_OPERATION_INCREMENT_WRAP;
    case 0x8508:
        return RENDERSTATE_STENCIL_OPERATION_DECREMENT_WRAP;
    case 0x150A:
        return RENDERSTATE_STENCIL_OPERATION_INVERT;
    default:
        return RENDERSTATE_STENCIL_OPERATION_KEEP;
    }
}

uint32_t g575StencilBackEntry(const GLDHostStateRec* host)
{
    return (host->stencilFlags & kStencilBackEntry1) != 0 ? 1 : 2;
}

void g575UpdateDepthTest(GLDContextRec* ctx)
{
    const GLDHostStateRec* host = g575HostState(ctx);
    GHAL3D::CPublicStateProcessor* sp = ctx->stateProcessor;
    sp->SetDepthTestEnable(g575DepthBufferKind(ctx) != 0 && host->depthTestEnable != 0);
    sp->SetDepthTestFunction(G575MapCompareFunction(host->depthFunction));
}

void g575UpdateDepthOffset(GLDContextRec* ctx)
{
    const GLDHostStateRec* host = g575HostState(ctx);
    GHAL3D::CPublicStateProcessor* sp = ctx->stateProcessor;
    const bool enable = host->polygonOffsetFill != 0;
    sp->SetGlobalDepthOffsetScale(enable ? host->polygonOffsetFactor : 0.0f);
    sp->SetGlobalDepthOffsetEnable(enable);
    sp->SetGlobalDepthOffsetConstant(host->polygonOffsetUnits);
}

void g575UpdateStencil(GLDContextRec* ctx)
{
    const GLDHostStateRec* host = g575HostState(ctx);
    GHAL3D::CPublicStateProcessor* sp = ctx->stateProcessor;
    const GLDHostStencilFaceRec& front = host->stencilFaces[0];
    const GLDHostStencilFaceRec& back = host->stencilFaces[g575StencilBackEntry(host)];
    const bool test = (host->stencilFlags & kStencilEnabled) != 0;
    if (!test || g575DepthBufferKind(ctx) != 3)
    {
        sp->SetStencilWriteEnable(false);
        sp->SetStencilTestEnable(false);
        sp->SetDoubleSidedStencilEnable(false);
    }
    else
    {
        sp->SetStencilTestEnable(true);
        sp->SetStencilWriteEnable(true);
        sp->SetDoubleSidedStencilEnable(true);
        // The values are the same in either order: the front winding the state processor was
        // given already accounts for the y-inversion.
        const bool inverted = ctx->hw.dispatch.windowYFlip != 0;
        if (inverted == (host->frontFace == kGLCW))
        {
            ProgramFront(sp, front);
            ProgramBack(sp, back);
        }
        else
        {
            ProgramBack(sp, back);
            ProgramFront(sp, front);
        }
    }
    // Either face keeping its stencil on a failed depth test lets the early test stay.
    const bool keep = G575MapStencilOperation(front.depthFailOperation) ==
                          GHAL3D::RENDERSTATE_STENCIL_OPERATION_KEEP ||
                      G575MapStencilOperation(back.depthFailOperation) ==
                          GHAL3D::RENDERSTATE_STENCIL_OPERATION_KEEP;
    sp->SetEarlyDepthTestEnable(!test || keep);
}
