// CGen4ClearProcessor.h: GHAL3D::CGen4ClearProcessor, the clear processor of core families 3,
// 4 and 6 and the base of the family-7 one.
//
// It clears colour render targets and depth/stencil buffers, and copies depth and stencil
// surfaces, by drawing one screen-aligned rectangle with built-in shaders:
//   - the clear geometry shader replicates the rectangle into every render-target array layer
//     from the vertices' first to their last layer word, the clear pixel shader writes the
//     vertex colour as raw bits;
//   - the copies view destination and source in an unsigned-integer colour format of the depth
//     format's width, draw the destination level with the copy geometry shader of its kind
//     (1D, 2D, cube) and fetch each source texel with the copy pixel shader of the source's
//     kind.
// The eight shaders are built in the shader IR by Initialize and handed to the state processor,
// which compiles them as any other shader; the processor keeps only their handles.
//
// Every drawing operation works in the processor's clear software state context, which
// SetClearState fills, and makes the caller's context current again before it returns, on
// every path. A geometry shader emits at most kMaxOutputVertices vertices, so a layer range
// longer than kLayersPerPass is drawn in several rectangles of one operation.
//
// The source files split by role: CGen4ClearProcessor.cpp (construction, clears, clear state,
// colour conversion), CGen4ClearProcessorShaders.cpp (Initialize and the shader builders),
// CGen4ClearProcessorCopy.cpp (the depth-stencil copies).
#pragma once

#include "GHAL3D/CSurfaceState.h"
#include "GHAL3D/api/CPrivateClearProcessor.h"

namespace GHAL3D
{
class CGen4ClearProcessor : public CPrivateClearProcessor
{
public:
    // The eight shader handles, in field order.
    enum SHADER : unsigned int
    {
        SHADER_CLEAR_GS = 0,
        SHADER_CLEAR_PS = 1,
        SHADER_COPY_GS_1D = 2,
        SHADER_COPY_GS_2D = 3,
        SHADER_COPY_GS_CUBE = 4,
        SHADER_COPY_PS_1D = 5,
        SHADER_COPY_PS_2D = 6,
        SHADER_COPY_PS_CUBE = 7,
        SHADER_COUNT = 8,
    };

    // The output vertices the layered geometry shaders declare, and so the layers one of
    // their invocations can cover (three vertices each).
    static constexpr unsigned int kMaxOutputVertices = 2048;
    static constexpr unsigned int kLayersPerPass = kMaxOutputVertices / kRectangleVertexCount;
    // The cube copy geometry shader: six faces of three vertices.
    static constexpr unsigned int kCubeFaces = 6;
    static constexpr unsigned int kCubeOutputVertices = kCubeFaces * kRectangleVertexCount;

    explicit CGen4ClearProcessor(CContext* context);
    // Gives the eight shader handles back to the state processor, whatever their value.
    ~CGen4ClearProcessor() override;

    // ----- the interface (CGen4ClearProcessor.cpp) -----

    RETVAL ClearRenderTarget(unsigned int renderTarget, const float* colour) override;
    RETVAL ClearRenderTarget(unsigned int renderTarget, const SRectangle<float>& rect,
                             const SColor& colour, bool red, bool green, bool blue,
                             bool alpha) override;
    RETVAL ClearDepthBuffer(unsigned int depthBuffer, float depth, unsigned char stencil,
                            bool clearDepth, bool clearStencil) override;
    RETVAL ClearDepthBuffer(unsigned int depthBuffer, const SRectangle<float>& rect, float depth,
                            unsigned char stencil, bool clearDepth, bool clearStencil) override;
    // No work on these families: 1.
    RETVAL DepthBufferResolve(unsigned int depthBuffer, DEPTH_BUFFER_RESOLVE_TYPE type) override;
    void DepthBufferResolveRequired(unsigned int depthBuffer,
                                    DEPTH_BUFFER_RESOLVE_TYPE type) override;
    RETVAL MultisampleResolve(CSurface2DResource* source, unsigned int sourceLevel,
                              unsigned int sourceLayer, CSurface2DResource* destination,
                              unsigned int destinationLevel, unsigned int destinationLayer,
                              SURFACE_FORMAT format) override;
    RETVAL MultisampleDepthResolve(CSurface2DResource* source, CSurface2DResource* destination,
                                   SURFACE_FORMAT format) override;
    // CGen4ClearProcessorCopy.cpp.
    RETVAL DepthStencilCopy(CSurfaceResource* destination, unsigned int level,
                            unsigned int bitsPerPixel, CSurfaceResource* source) override;
    // The base's contexts and primitive processor, then the eight shaders
    // (CGen4ClearProcessorShaders.cpp).
    RETVAL Initialize() override;

    // The clear and copy state, in the clear context, which it makes current and leaves
    // current. The arguments: colour target in use; fast clear; depth written; stencil
    // written; stencil value; copy layout without layer words; copy layout with layer words;
    // the surface whose sample count chooses the sample mask; the channel write flags.
    virtual void SetClearState(bool colour, bool fastClear, bool depth, bool stencil,
                               unsigned int stencilValue, bool copyTwoElements, bool copyWithLayers,
                               unsigned int surface, bool red, bool green, bool blue, bool alpha);

    // ----- clears -----

    // The rectangle over the whole surface at its most detailed mip level: 1; 2 with
    // {0, 1, 0, 1} for a handle without surface state or a surface type other than 1 to 7
    // and 9.
    RETVAL GetWholeSurfaceSize(unsigned int handle, SRectangle<float>& rect) const;
    // The four values to send for the surface's format: the integer conversions for the
    // signed- and unsigned-integer formats, a copy otherwise (also without surface state).
    void ConvertClearColor(unsigned int handle, const float* in, float* out) const;
    // +inf 0x7FFFFFFF; finite values in [-2^31, 2^31) truncated toward zero; NaN, -inf and
    // every other value 0x80000000. Raw patterns in out.
    static void ConvertClearColorToSINT(const float* in, float* out);
    // +inf 0xFFFFFFFF; NaN and negative values 0; values below 2^63 the low 32 bits of their
    // truncation; larger values 0. Raw patterns in out.
    static void ConvertClearColorToUINT(const float* in, float* out);
    // The drawing halves of the rectangle clears, for `count` prepared vertices: the target,
    // the layers and the geometry shader, the rectangles and the copy into the command buffer.
    // They neither set the clear state nor restore the caller's context. 2 for a handle
    // without surface state or of an unsupported type; 0 when the target cannot be bound.
    RETVAL ClearRenderTargetGS(unsigned int handle, SClearVertex* vertices, unsigned int count);
    RETVAL ClearDepthBufferGS(unsigned int handle, SClearVertex* vertices, unsigned int count);
    // The sample count of the surface's 2D resource; 1 for 0xFFFFFFFF, a handle without
    // surface state and a resource of another type.
    unsigned int GetNumMultisamplesInResource(unsigned int handle) const;
    // Whether the value, truncated toward zero, is an integer multiple of 4 (false for NaN and
    // values beyond the 32-bit range).
    static bool TruncatesToMultipleOfFour(float value);

    // ----- shaders (CGen4ClearProcessorShaders.cpp) -----

    // Release the four geometry-shader handles (clear, copy 1D, 2D, cube), respectively the
    // four pixel-shader handles, and set them to 0.
    void DeleteGeometryShaders();
    void DeletePixelShaders();
    // Each builds one shader and stores its handle. A failing Create, AddInstruction or Compile
    // is returned and nothing reaches the state processor; a refused handle (0 or 0xFFFFFFFF)
    // is stored and gives the compile result with bit 0 cleared and bit 3 set.
    RETVAL CreateClearGeometryShader();
    RETVAL CreateClearPixelShader();
    // t 1: the 1D copy geometry shader (layer in y), any other: the 2D one (layer in z).
    RETVAL CreateDepthStencilCopyGeometryShader_1D2D(SURFACE_TYPE t);
    RETVAL CreateDepthStencilCopyGeometryShader_Cube();
    // t 1: the 1D copy pixel shader, 4: the cube one (samples the cube), any other: the 2D one.
    RETVAL CreateDepthStencilCopyPixelShader(SURFACE_TYPE t);
    unsigned int GetShaderHandle(SHADER shader) const
    {
        return shader < SHADER_COUNT ? m_Shaders[shader] : 0;
    }

    // ----- depth-stencil copies (CGen4ClearProcessorCopy.cpp) -----

    // Copies mip level `level` of layers firstLayer to lastLayer; with cubeAsArray a cube
    // resource is handled as a 2D array of its faces. Layers 0 to 0 are drawn without a
    // geometry shader.
    RETVAL DepthStencilCopyArrayLevels(CSurfaceResource* destination, unsigned int level,
                                       unsigned int firstLayer, unsigned int lastLayer,
                                       unsigned int bitsPerPixel, CSurfaceResource* source,
                                       bool cubeAsArray);
    // Makes and registers a surface state on the resource at the mip level for the array
    // levels in the format (cube: a cube state unless cubeAsArray, then 2D; 2D: 2D; 1D: 1D) and
    // writes its handle: the creation's result; 8 with handle 0 when the registration is
    // refused. Any other resource type: 1 with the handle unchanged.
    RETVAL CreateDepthSurfaceState(CSurfaceResource* resource, unsigned int level,
                                   unsigned int minArrayLevel, unsigned int maxArrayLevel,
                                   unsigned int& handle, bool cubeAsArray, SURFACE_FORMAT format);
    // Draws prepared copy vertices into the render target without a geometry shader.
    RETVAL DepthStencilCopyVS(unsigned int renderTarget, SClearVertex* vertices,
                              unsigned int count);
    // Draws prepared copy vertices into layers firstLayer to lastLayer with the copy geometry
    // shader of the render target's kind; 2 for a target without surface state or of another
    // kind.
    RETVAL DepthStencilCopyGS(unsigned int renderTarget, SClearVertex* vertices, unsigned int count,
                              unsigned int firstLayer, unsigned int lastLayer, bool cubeAsArray);

protected:
    // The surface state of the handle; null for 0xFFFFFFFF, a handle beyond the table and a
    // free slot.
    CSurfaceState* LookupSurface(unsigned int handle) const;
    // The switches every rectangle of the clear processors is drawn with, in the current
    // context: one-sided stencil, early depth test, depth range 0 to 1, no logic operation,
    // alpha test, blending, clamping or dithering, back faces culled with clockwise front faces,
    // no last pixel, line anti-aliasing, scissor or stipples, the drawing rectangle at 0, 0,
    // positions in screen coordinates, vertex buffer 0 from its start.
    static void SetRectangleDrawState(CPrivateStateProcessor* sp);
    // Registers a view made with `made` (the creation's result), releases the local object and
    // writes the handle: the creation's result; 8 (bit 0 cleared, bit 3 set) with handle 0 when
    // the registration is refused.
    RETVAL RegisterView(RETVAL made, CSurfaceState* view, unsigned int& handle);
    // Writes the layer range into the vertices and draws them, with the geometry shader bound,
    // in rectangles of at most kLayersPerPass layers each: the first failing SendRectangle, or
    // the last result.
    RETVAL SendRectangles(SClearVertex* vertices, unsigned int count, unsigned int firstLayer,
                          unsigned int lastLayer, unsigned int geometryShader);

private:
    // One copy of a mip level, the parts DepthStencilCopy and DepthStencilCopyArrayLevels
    // share; the layers come from `layers`.
    struct SCopyLayers;
    RETVAL CopyLevel(CSurfaceResource* destination, unsigned int level, unsigned int bitsPerPixel,
                     CSurfaceResource* source, bool cubeAsArray, const SCopyLayers& layers);
    RETVAL DrawCopy(CSurfaceResource* destination, unsigned int level, CSurfaceResource* source,
                    bool cubeAsArray, const SCopyLayers& layers, unsigned int renderTarget);
    // Makes the copy sampler of a cube source and binds it: its handle in `sampler`.
    RETVAL BindCopySampler(unsigned int level, unsigned int& sampler);
    // The geometry-shader handle that draws into a render target of the surface type; false
    // for a type without one.
    bool CopyGeometryShader(SURFACE_TYPE type, bool cubeAsArray, unsigned int& handle) const;

    unsigned int m_Shaders[SHADER_COUNT] = {0, 0, 0, 0, 0, 0, 0, 0};
};
} // namespace GHAL3D
