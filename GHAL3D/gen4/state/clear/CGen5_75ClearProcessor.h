// CGen5_75ClearProcessor.h: GHAL3D::CGen5_75ClearProcessor, the clear processor of render-core
// family 7.
//
// On this family a depth buffer can have a hierarchical depth (HiZ) record and a separate
// stencil record beside it, both kept by the state processor per depth-buffer surface-state
// handle. The processor keeps every Gen4 operation and adds:
//   - the fast depth clear: a depth clear of a buffer with HiZ records the clear value and the
//     cleared area in the HiZ buffer instead of writing every depth value, and marks a
//     depth-buffer resolve as pending;
//   - the three resolves: the depth-buffer resolve (type 1) writes the pending clear values into
//     the depth buffer, the HiZ resolve (type 2) rebuilds HiZ from the depth buffer, the
//     separate-stencil resolve (type 3) copies the separate stencil buffer into the stencil bits
//     of the depth-stencil resource (StencilCopy);
//   - the depth and stencil copies through the separate stencil buffer, which draw with eight
//     built-in pixel shaders that find a pixel's stencil byte in the W-tiled stencil buffer.
// A depth buffer without records (every depth buffer of this system: its state processor makes
// none) is cleared as the Gen4 processor clears it, with the fast clear off; its resolves have
// nothing to do and its copies are the Gen4 copies.
//
// Clears and copies work in the processor's clear software state context, resolves in its
// resolve context; every operation makes the caller's context current again before it returns,
// on every path. The one change a clear leaves in the caller's context is deliberate: after a
// successful depth clear the fast clear is off there and the depth buffer's clear value is the
// cleared depth.
//
// The source files split by role: CGen5_75ClearProcessor.cpp (construction, the state switches,
// clears and resolves), CGen5_75ClearProcessorShaders.cpp (Initialize and the eight shaders),
// CGen5_75ClearProcessorCopy.cpp (the copies through the separate stencil buffer).
#pragma once

#include "GHAL3D/gen4/state/clear/CGen4ClearProcessor.h"

namespace GHAL3D
{
class CPrivate2DResource;

class CGen5_75ClearProcessor : public CGen4ClearProcessor
{
public:
    // The eight pixel-shader handles, in field order. Packed: 32-bit depth-stencil texels (24-bit
    // depth, stencil in the top byte); unpacked: 64-bit texels (a float depth word, then a word
    // whose low byte is the stencil).
    enum STENCIL_SHADER : unsigned int
    {
        STENCIL_SHADER_DEPTH_1D_PACKED = 0,
        STENCIL_SHADER_DEPTH_1D_UNPACKED = 1,
        STENCIL_SHADER_DEPTH_2D_PACKED = 2,
        STENCIL_SHADER_DEPTH_2D_UNPACKED = 3,
        STENCIL_SHADER_STENCIL_1D_PACKED = 4,
        STENCIL_SHADER_STENCIL_1D_UNPACKED = 5,
        STENCIL_SHADER_STENCIL_2D_PACKED = 6,
        STENCIL_SHADER_STENCIL_2D_UNPACKED = 7,
        STENCIL_SHADER_COUNT = 8,
    };

    // The flush of the pipeline-control command that starts every copy through the separate
    // stencil buffer (flag 3 only).
    static constexpr FLUSH_TYPE kCopyFlush = {8};

    explicit CGen5_75ClearProcessor(CContext* context);
    // Gives the eight pixel-shader handles back to the state processor, whatever their value,
    // then the Gen4 shaders.
    ~CGen5_75ClearProcessor() override;

    // ----- the interface (CGen5_75ClearProcessor.cpp) -----

    using CGen4ClearProcessor::ClearDepthBuffer;
    // The rectangle of the depth buffer; fast through HiZ when the buffer has HiZ enabled, depth
    // is cleared, the stencil (when cleared) lives in an enabled separate stencil buffer, the
    // workaround table allows it (byte 21 bit 0 clear) and the buffer is not a 16-bit one of a
    // width that is not a multiple of 16. A partial fast clear with another depth than the
    // pending one resolves the pending clear first. 2 for a handle without surface state.
    RETVAL ClearDepthBuffer(unsigned int depthBuffer, const SRectangle<float>& rect, float depth,
                            unsigned char stencil, bool clearDepth, bool clearStencil) override;
    // Type 1 draws the pending fast clear's rectangle with the depth test never passing, type 2
    // the whole surface with the test off, type 3 is StencilCopy; 1 without drawing when nothing
    // is pending (or there is no HiZ record), 2 for a type above 3.
    RETVAL DepthBufferResolve(unsigned int depthBuffer, DEPTH_BUFFER_RESOLVE_TYPE type) override;
    // Marks a resolve of type 1 or 2 as pending on a HiZ record with HiZ enabled; nothing else.
    void DepthBufferResolveRequired(unsigned int depthBuffer,
                                    DEPTH_BUFFER_RESOLVE_TYPE type) override;
    // Mip level `level` of every layer of source into destination, run by run of layers: runs
    // rendered by one depth buffer with a separate stencil buffer take depth from source and
    // stencil from that buffer (after the depth buffer's pending fast clear is resolved), the
    // others are the Gen4 copy (cubes as arrays). CGen5_75ClearProcessorCopy.cpp.
    RETVAL DepthStencilCopy(CSurfaceResource* destination, unsigned int level,
                            unsigned int bitsPerPixel, CSurfaceResource* source) override;
    // The Gen4 Initialize, then the eight pixel shaders (CGen5_75ClearProcessorShaders.cpp).
    RETVAL Initialize() override;

    // The Gen4 clear state in the clear context, then the fast depth clear off.
    void SetClearState(bool colour, bool fastClear, bool depth, bool stencil,
                       unsigned int stencilValue, bool copyTwoElements, bool copyWithLayers,
                       unsigned int surface, bool red, bool green, bool blue, bool alpha) override;

    // ----- family-7 state -----

    // The fast depth clear on (with superspan coverage when the rectangle is superspan-aligned)
    // or off, in the current software state context; with setClearValue the depth buffer's clear
    // value first.
    virtual void SetDeviceSpecificClearState(bool clearEnable, const SRectangle<float>& rect,
                                             bool setClearValue, float clearValue,
                                             unsigned int depthBuffer);
    // The resolve draw of the type (0: none) on or off, in the current software state context.
    virtual void SetDeviceSpecificDepthBufferResolveState(DEPTH_BUFFER_RESOLVE_TYPE type,
                                                          const SRectangle<float>& rect);
    // The state processor's records of a depth-buffer handle; null for none.
    virtual CPrivate2DResource* GetHiZBufferResource(unsigned int depthBuffer) const;
    virtual CPrivate2DResource* GetSeparateStencilBufferResource(unsigned int depthBuffer) const;
    // The state of a resolve draw of the type in the resolve context, which it makes current and
    // leaves current: depth writes, no colour buffer, no pixel shader; the depth test never
    // passes for type 1 and is off for type 2.
    void SetResolveState(DEPTH_BUFFER_RESOLVE_TYPE type);
    // Each of its four coordinates, truncated toward zero, is a multiple of 4.
    static bool IsSuperspanAligned(const SRectangle<float>& rect);

    // ----- shaders (CGen5_75ClearProcessorShaders.cpp) -----

    // Each builds one pixel shader for 1D resources (type 1) or 2D ones (any other type) and
    // stores its handle. A failing Create, declaration, AddInstruction or Compile is returned
    // with nothing handed to the state processor; a refused handle (0 or 0xFFFFFFFF) gives the
    // compile result with bit 0 cleared and bit 3 set, and nothing is stored.
    RETVAL CreateDepthSeparateStencilPixelShaders(SURFACE_TYPE type, bool packed);
    RETVAL CreateSeparateStencilPixelShaders(SURFACE_TYPE type, bool packed);
    unsigned int GetStencilShaderHandle(STENCIL_SHADER shader) const
    {
        return shader < STENCIL_SHADER_COUNT ? m_StencilShaders[shader] : 0;
    }

    // ----- copies through the separate stencil buffer (CGen5_75ClearProcessorCopy.cpp) -----

    // The separate stencil of every layer that depth buffers with records render into, written
    // into the stencil bits of the depth buffer's resource, run by run of layers of one depth
    // buffer, each after that depth buffer's pending fast clear is resolved. 1 for a handle
    // without surface state or resource.
    RETVAL StencilCopy(unsigned int depthBuffer);
    // The separate stencil buffer into the stencil bits of layers firstLayer to lastLayer of
    // destination at the level; layoutSource decides whether the vertices are laid out for 1D.
    RETVAL SeparateStencilCopy(CSurfaceResource* destination, unsigned int level,
                               unsigned int firstLayer, unsigned int lastLayer,
                               unsigned int bitsPerPixel, CPrivate2DResource* separateStencil,
                               CSurfaceResource* layoutSource);
    // The depth of depthSource and the stencil of the separate stencil buffer into layers
    // firstLayer to lastLayer of destination at the level.
    RETVAL DepthSeparateStencilCopy(CSurfaceResource* destination, unsigned int level,
                                    unsigned int firstLayer, unsigned int lastLayer,
                                    unsigned int bitsPerPixel, CPrivate2DResource* separateStencil,
                                    CSurfaceResource* depthSource);
    // Registers the 8-bit unsigned-integer 2D view (format 103) of the whole resource with the
    // offset and tile offsets and writes its handle: 1; the creation's failure; 8 (bit 0 cleared,
    // bit 3 set) with handle 0 when the registration is refused; 2 for a resource that is not a
    // 2D surface.
    RETVAL CreateSeparateStencilSurfaceState(CSurfaceResource* resource, unsigned int offset,
                                             unsigned int tileOffsetX, unsigned int tileOffsetY,
                                             unsigned int& handle);
    // SetupCopyVertices, then the layer as a float in the texture coordinate's y (oneD) or z.
    static void SetupCopyVerticesWithArrayLevel(unsigned int layer, const SRectangle<float>& rect,
                                                SClearVertex* vertices, bool oneD);

private:
    // One copy step of a layer range, the parts the copies share.
    struct SStencilCopy;
    RETVAL CopyLayers(const SStencilCopy& copy, unsigned int firstLayer, unsigned int lastLayer);
    RETVAL CopyLayer(const SStencilCopy& copy, unsigned int layer, RETVAL result);
    // The runs of StencilCopy at one mip level of the depth buffer's resource.
    RETVAL StencilCopyLevel(CSurfaceResource* resource, unsigned int level,
                            unsigned int bitsPerPixel, RETVAL result);

    unsigned int m_StencilShaders[STENCIL_SHADER_COUNT] = {0, 0, 0, 0, 0, 0, 0, 0};
};
} // namespace GHAL3D
