// CPublicClearProcessor.h: GHAL3D::CPublicClearProcessor, the interface of the clear processor,
// which clears and copies depth, stencil and colour surfaces by drawing, and
// GHAL3D::DEPTH_BUFFER_RESOLVE_TYPE's values.
//
// Every operation draws screen-aligned rectangles with the processor's built-in shaders
// through the state processor, in a software state context of the processor's own, so the
// caller's render state is never changed. Surface arguments named renderTarget and
// depthBuffer are surface-state handles of the context's state processor. The GL front end
// clears through its own path; these operations serve the layer's own needs (depth-stencil
// copies, the resolves of the hierarchical depth buffer on family 7) and are complete for any
// caller.
#pragma once

#include "GHAL3D/RETVAL.h"
#include "GHAL3D/RenderStateTypes.h"
#include "GHAL3D/SRectangle.h"
#include "GHAL3D/SurfaceFormat.h"
#include "GHAL3D/allocator"
#include "tSTD/CObject.h"
#include "tSTD/ValueTypes.h"

namespace GHAL3D
{
class CSurfaceResource;
class CSurface2DResource;

// The kinds of resolve a depth buffer may need before it is read.
constexpr DEPTH_BUFFER_RESOLVE_TYPE kDepthBufferResolveNone = DEPTH_BUFFER_RESOLVE_TYPE(0);
// The values of pending fast depth clears are written into the depth buffer.
constexpr DEPTH_BUFFER_RESOLVE_TYPE kDepthBufferResolveDepth = DEPTH_BUFFER_RESOLVE_TYPE(1);
// The hierarchical depth buffer is rebuilt from the depth buffer.
constexpr DEPTH_BUFFER_RESOLVE_TYPE kDepthBufferResolveHiZ = DEPTH_BUFFER_RESOLVE_TYPE(2);
// The separate stencil buffer is copied into the stencil bits of the depth-stencil texture.
constexpr DEPTH_BUFFER_RESOLVE_TYPE kDepthBufferResolveSeparateStencil =
    DEPTH_BUFFER_RESOLVE_TYPE(3);

class CPublicClearProcessor : public tSTD::CObject<CAllocator>
{
public:
    ~CPublicClearProcessor() override = default;

    // The whole render target at its most detailed mip level, all four channels, to the four
    // values (raw bit patterns for integer formats after conversion).
    virtual RETVAL ClearRenderTarget(unsigned int renderTarget, const float* colour) = 0;
    // The rectangle of the render target; a channel whose flag is false is not written.
    virtual RETVAL ClearRenderTarget(unsigned int renderTarget, const SRectangle<float>& rect,
                                     const SColor& colour, bool red, bool green, bool blue,
                                     bool alpha) = 0;
    // The whole depth buffer: depth to the value when clearDepth, stencil to the value when
    // clearStencil.
    virtual RETVAL ClearDepthBuffer(unsigned int depthBuffer, float depth, unsigned char stencil,
                                    bool clearDepth, bool clearStencil) = 0;
    virtual RETVAL ClearDepthBuffer(unsigned int depthBuffer, const SRectangle<float>& rect,
                                    float depth, unsigned char stencil, bool clearDepth,
                                    bool clearStencil) = 0;
    virtual RETVAL DepthBufferResolve(unsigned int depthBuffer, DEPTH_BUFFER_RESOLVE_TYPE type) = 0;
    virtual void DepthBufferResolveRequired(unsigned int depthBuffer,
                                            DEPTH_BUFFER_RESOLVE_TYPE type) = 0;
    virtual RETVAL MultisampleResolve(CSurface2DResource* source, unsigned int sourceLevel,
                                      unsigned int sourceLayer, CSurface2DResource* destination,
                                      unsigned int destinationLevel, unsigned int destinationLayer,
                                      SURFACE_FORMAT format) = 0;
    virtual RETVAL MultisampleDepthResolve(CSurface2DResource* source,
                                           CSurface2DResource* destination,
                                           SURFACE_FORMAT format) = 0;
    // Mip level `level` of every array layer of source into the same layers of destination,
    // the bits unchanged (bitsPerPixel is the width of the depth format).
    virtual RETVAL DepthStencilCopy(CSurfaceResource* destination, unsigned int level,
                                    unsigned int bitsPerPixel, CSurfaceResource* source) = 0;

    // Returns 1.
    virtual RETVAL Initialize() { return RETVAL_SUCCESS; }
};
} // namespace GHAL3D
