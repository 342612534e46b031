// CGen4ClearProcessorCopy.cpp: the depth-stencil copies of the Gen4 clear processor.
//
// A copy binds the destination as colour render target and the source as texture, both viewed
// in an unsigned-integer colour format of the depth format's width (16 bits: two 8-bit
// channels, 64 bits: four 16-bit channels, any other: four 8-bit channels), so the bits pass
// unchanged. One rectangle covers the destination level; the copy geometry shader of the
// destination's kind replicates it into the layers, the copy pixel shader of the source's kind
// fetches the texel. The views, and a cube source's sampler, are made for the copy alone and
// deleted when it ends, successful or not, after they were unbound from the clear context.
#include "GHAL3D/CContext.h"
#include "GHAL3D/CSamplerState.h"
#include "GHAL3D/api/CPrivateStateProcessor.h"
#include "GHAL3D/gen4/state/clear/CGen4ClearProcessor.h"

namespace GHAL3D
{
// Which layers a copy draws: DepthStencilCopy takes them from the layer counts of the two
// resources, DepthStencilCopyArrayLevels gets them.
struct CGen4ClearProcessor::SCopyLayers
{
    // When true, first and last are not read; DrawCopy then draws every layer that both resources
    // have.
    bool fromLayerCounts;
    unsigned int first;
    // Inclusive. It may lie beyond the resources' layers, since DrawCopy clips it to the last
    // common one.
    unsigned int last;
};

namespace
{
// CopyLevel gives this one format to both views, which keeps source and destination texels the
// same size. No width is refused: 24 and 32 both take the default.
SURFACE_FORMAT CopyFormat(unsigned int bitsPerPixel)
{
    switch (bitsPerPixel)
    {
    case 16:
        return static_cast<SURFACE_FORMAT>(97);
    case 64:
        return static_cast<SURFACE_FORMAT>(42);
    default:
        return static_cast<SURFACE_FORMAT>(79);
    }
}

// Accepts null, so the helpers below and the switch in CreateDepthSurfaceState need no null check
// of their own.
RESOURCE_TYPE TypeOf(const CSurfaceResource* resource)
{
    return resource != nullptr ? resource->GetResourceType() : RESOURCE_TYPE_NONE;
}

// The 1D, 2D and cube resources the copies handle.
bool IsCopyable(const CSurfaceResource* resource)
{
    const RESOURCE_TYPE type = TypeOf(resource);
    return type == RESOURCE_TYPE_SURFACE_1D || type == RESOURCE_TYPE_SURFACE_2D ||
           type == RESOURCE_TYPE_SURFACE_CUBE;
}

// The array levels of a copyable resource, at least 1.
unsigned int ArrayLevels(const CSurfaceResource* resource)
{
    // The cast to the 1D class serves all three copyable kinds, so it relies on the 2D and cube
    // classes deriving from it. Anything else, null included, counts as one level without being
    // touched.
    const unsigned int levels =
        IsCopyable(resource) ? static_cast<const CSurface1DResource*>(resource)->GetArrayLevels()
                             : 1;
    // Callers compute the last layer as levels - 1; a zero here would wrap to the largest unsigned
    // value.
    return levels != 0 ? levels : 1;
}

// Size of a mip level, at least 1: a size of 20 gives 2 at level 3, and at level 5 the shift
// yields 0, which becomes 1.
unsigned int AtLevel(unsigned int size, unsigned int level)
{
    // Shifting a 32-bit value by 32 or more is undefined in C++, so such levels are caught before
    // the shift.
    const unsigned int shifted = level < 32 ? size >> level : 0;
    return shifted != 0 ? shifted : 1;
}
} // namespace

// Makes a view of the single mip level `level` and the given array levels, and registers it
// through RegisterView. A resource of another kind, or null, is no error here: the call succeeds
// and leaves `handle` as it was. The caller therefore has to set the handle to 0 first and test it
// afterwards, as CopyLevel does.
RETVAL CGen4ClearProcessor::CreateDepthSurfaceState(CSurfaceResource* resource, unsigned int level,
                                                    unsigned int minArrayLevel,
                                                    unsigned int maxArrayLevel,
                                                    unsigned int& handle, bool cubeAsArray,
                                                    SURFACE_FORMAT format)
{
    CSurfaceState* state = nullptr;
    RETVAL result = RETVAL_SUCCESS;
    switch (TypeOf(resource))
    {
    case RESOURCE_TYPE_SURFACE_1D:
    {
        CSurface1DResource* resource1D = static_cast<CSurface1DResource*>(resource);
        CSurface1DState* view = nullptr;
        // The width passed is that of the whole resource, not of the mip level; the level is
        // selected by the two equal level arguments. The cube and 2D cases do the same.
        result = CSurface1DState::Create(format, 0, resource1D->GetWidth(), level, level,
                                         minArrayLevel, maxArrayLevel, resource1D, view);
        state = view;
        break;
    }
    case RESOURCE_TYPE_SURFACE_CUBE:
        if (!cubeAsArray)
        {
            CSurfaceCubeResource* cube = static_cast<CSurfaceCubeResource*>(resource);
            CSurfaceCubeState* view = nullptr;
            result = CSurfaceCubeState::Create(format, 0, cube->GetWidth(), cube->GetHeight(),
                                               kAllCubeFaces, level, level, minArrayLevel,
                                               maxArrayLevel, cube, view);
            state = view;
            break;
        }
        // A cube to be treated as an array gets a 2D view, so its layers are chosen by array level
        // and the 2D copy shaders fit it.
        [[fallthrough]];
    case RESOURCE_TYPE_SURFACE_2D:
    {
        CSurface2DResource* resource2D = static_cast<CSurface2DResource*>(resource);
        CSurface2DState* view = nullptr;
        result = CSurface2DState::Create(format, 0, resource2D->GetWidth(), resource2D->GetHeight(),
                                         level, level, minArrayLevel, maxArrayLevel, 0, 0,
                                         resource2D, view);
        state = view;
        break;
    }
    default:
        return RETVAL_SUCCESS;
    }
    return RegisterView(result, state, handle);
}

// Turns a freshly made view into a handle of the state processor. The view object is deleted here
// whether or not a handle was obtained, so the caller must not use its pointer again.
RETVAL CGen4ClearProcessor::RegisterView(RETVAL made, CSurfaceState* view, unsigned int& handle)
{
    if (!Succeeded(made))
    {
        return made;
    }
    handle = StateProcessor()->CreateSurfaceState(view);
    CSurfaceState::Delete(view);
    if (!IsValidHandle(handle))
    {
        // Zero is what CopyLevel takes for "no view", so its cleanup neither unbinds nor deletes
        // an invalid handle.
        handle = 0;
        return OutOfMemory(made);
    }
    return made;
}

// Makes the sampler for the cube copy pixel shader and binds it to pixel sampler slot 0, the one
// that shader declares. The binding goes into the current state context, so CopyLevel calls this
// only after switching to the clear context. The caller owns the returned handle.
RETVAL CGen4ClearProcessor::BindCopySampler(unsigned int level, unsigned int& sampler)
{
    CSamplerState* state = nullptr;
    RETVAL result = CSamplerState::Create(SAMPLER_STATE_TYPE_STATIC, state);
    if (!Succeeded(result))
    {
        return result;
    }
    const float lod = static_cast<float>(level);
    // Filtering would blend neighbouring texels and change the copied bits, hence nearest for both
    // filters.
    state->SetMinFilterType(SAMPLER_MAPFILTER_NEAREST);
    state->SetMagFilterType(SAMPLER_MAPFILTER_NEAREST);
    state->SetMipFilterType(SAMPLER_MIPFILTER_NONE);
    state->SetTextureAddressMode(SSamplerTextureAddressMode{SAMPLER_TEXTURE_ADDRESS_CLAMP,
                                                            SAMPLER_TEXTURE_ADDRESS_CLAMP,
                                                            SAMPLER_TEXTURE_ADDRESS_CLAMP});
    // Equal limits pin the level of detail to the copied level, whatever the sample instruction
    // derives from the direction's gradients.
    state->SetMinLOD(lod);
    state->SetMaxLOD(lod);
    state->SetBaseMipLevel(level);
    state->SetMipMapLODBias(0.0f);
    state->SetMaxAnisotropy(1);
    CPrivateStateProcessor* sp = StateProcessor();
    sampler = sp->CreateSamplerState(state);
    if (IsValidHandle(sampler))
    {
        sp->SetSamplerState(sampler, SHADER_TYPE_PIXEL, 0);
    }
    else
    {
        // As in RegisterView, 0 tells CopyLevel's cleanup that there is nothing to delete.
        sampler = 0;
        result = OutOfMemory(result);
    }
    CSamplerState::Delete(state);
    return result;
}

// Chooses by the type of the destination view, not of the resource. Returns false and leaves
// `handle` unset for a type without a copy shader.
bool CGen4ClearProcessor::CopyGeometryShader(SURFACE_TYPE type, bool cubeAsArray,
                                             unsigned int& handle) const
{
    switch (type)
    {
    case SURFACE_TYPE_1D:
        handle = m_Shaders[SHADER_COPY_GS_1D];
        return true;
    case SURFACE_TYPE_2D:
        handle = m_Shaders[SHADER_COPY_GS_2D];
        return true;
    case SURFACE_TYPE_CUBE:
        // The cube shader emits all faces whatever layer range the vertices carry, whereas the 2D
        // shader loops from the first to the last layer. Treating the cube as an array therefore
        // needs the 2D one to honour a partial range.
        handle = m_Shaders[cubeAsArray ? SHADER_COPY_GS_2D : SHADER_COPY_GS_CUBE];
        return true;
    default:
        return false;
    }
}

// Sets up the state, shaders and vertices and sends the rectangle. CopyLevel must already have
// made the clear context current and bound the source texture and, for a cube source, the sampler;
// it also does the cleanup after every return from here.
RETVAL CGen4ClearProcessor::DrawCopy(CSurfaceResource* destination, unsigned int level,
                                     CSurfaceResource* source, bool cubeAsArray,
                                     const SCopyLayers& layers, unsigned int renderTarget)
{
    // The destination level, as the whole-surface rectangle of a view of it would be.
    const CSurface1DResource* target = static_cast<const CSurface1DResource*>(destination);
    const bool oneD = TypeOf(destination) == RESOURCE_TYPE_SURFACE_1D;
    // The rectangle has to match the mip level, not the resource: at level 2 a width of 1024 gives
    // 256.
    const float width = static_cast<float>(AtLevel(target->GetWidth(), level));
    // A 1D resource has no height to ask for, and the cast to the 2D class would not be valid for
    // it, so one row is drawn.
    const float height =
        oneD ? 1.0f
             : static_cast<float>(AtLevel(
                   static_cast<const CSurface2DResource*>(destination)->GetHeight(), level));
    SClearVertex vertices[kRectangleVertexCount];
    SetupCopyVertices(SRectangle<float>{0.0f, width, 0.0f, height}, vertices,
                      TypeOf(source) == RESOURCE_TYPE_SURFACE_1D);
    const unsigned int allocation = destination->GetAllocationType();
    SetClearState(false, allocation == 1 || allocation == 2, false, false, 0, false, true,
                  renderTarget, true, true, true, true);

    CPrivateStateProcessor* sp = StateProcessor();
    const bool cubeSource = TypeOf(source) == RESOURCE_TYPE_SURFACE_CUBE && !cubeAsArray;
    // The pixel shader follows the source, while the geometry shader below follows the destination
    // view. A cube source treated as an array is read by the 2D shader, which takes the layer from
    // the texture coordinate.
    sp->SetPixelShader(TypeOf(source) == RESOURCE_TYPE_SURFACE_1D ? m_Shaders[SHADER_COPY_PS_1D]
                       : cubeSource                               ? m_Shaders[SHADER_COPY_PS_CUBE]
                                                                  : m_Shaders[SHADER_COPY_PS_2D]);

    const CSurfaceState* state = LookupSurface(renderTarget);
    ResetCommandStream();
    unsigned int geometryShader = 0;
    if (state == nullptr ||
        !CopyGeometryShader(state->GetSurfaceType(), cubeAsArray, geometryShader))
    {
        return RETVAL_UNSUPPORTED;
    }
    if (!sp->SetColorBufferState(renderTarget, 0))
    {
        return RETVAL_FAILED;
    }
    sp->SetReadAfterWriteHazard();

    // No more layers than both resources have: a layer beyond the destination's would be
    // written outside its view.
    const unsigned int sourceLayers = ArrayLevels(source);
    const unsigned int destinationLayers = ArrayLevels(destination);
    // ArrayLevels returns at least 1, so common - 1 below cannot wrap. With 4 source and 6
    // destination layers, common is 4 and a copy by layer counts draws layers 0 to 3.
    const unsigned int common = sourceLayers < destinationLayers ? sourceLayers : destinationLayers;
    unsigned int first = 0;
    unsigned int last = common - 1;
    if (!layers.fromLayerCounts)
    {
        first = layers.first;
        // With 4 common layers a request for 2 to 9 is cut to 2 to 3. A request for 5 to 9 gets
        // last 3, below first, and is refused, as is a range given in reverse.
        last = layers.last < common ? layers.last : common - 1;
        if (first > last)
        {
            return RETVAL_UNSUPPORTED;
        }
    }
    // The geometry shader is what selects the render-target layer, so even a single layer needs it
    // unless that is layer 0: 3 to 3 is layered, 0 to 0 is not. In the layer-count case first is 0
    // and last is common - 1, so common > 1 is the same test.
    const bool layered = layers.fromLayerCounts ? common > 1 : (first != 0 || last != 0);
    return SendRectangles(vertices, kRectangleVertexCount, first, last,
                          layered ? geometryShader : 0);
}

// Shared body of both public copies. After the context switch there is no early return: each step
// runs only if the previous ones succeeded, and control always reaches the cleanup and the
// restoring of the caller's context.
RETVAL CGen4ClearProcessor::CopyLevel(CSurfaceResource* destination, unsigned int level,
                                      unsigned int bitsPerPixel, CSurfaceResource* source,
                                      bool cubeAsArray, const SCopyLayers& layers)
{
    CPrivateStateProcessor* sp = StateProcessor();
    const unsigned int caller = sp->GetCurrentSWStateHandle();
    sp->SetSWStateContext(ClearStateHandle());
    const SURFACE_FORMAT format = CopyFormat(bitsPerPixel);

    unsigned int renderTarget = 0;
    unsigned int texture = 0;
    unsigned int sampler = 0;
    // The views span all array levels from 0, so layer numbers in DrawCopy are those of the
    // resource itself. If the source view then fails, the destination view is still deleted below.
    RETVAL result = CreateDepthSurfaceState(destination, level, 0, ArrayLevels(destination) - 1,
                                            renderTarget, cubeAsArray, format);
    if (Succeeded(result))
    {
        result = CreateDepthSurfaceState(source, level, 0, ArrayLevels(source) - 1, texture,
                                         cubeAsArray, format);
    }
    // Only 1D, 2D and cube resources get views; without both there is nothing to draw.
    if (Succeeded(result) && (renderTarget == 0 || texture == 0))
    {
        result = RETVAL_UNSUPPORTED;
    }
    if (Succeeded(result))
    {
        // Slot 0 is the resource that the copy pixel shaders declare.
        sp->SetSurfaceState(texture, SHADER_TYPE_PIXEL, 0);
        // Only the cube pixel shader samples; the 1D and 2D ones load texels by integer coordinate
        // and declare no sampler.
        if (TypeOf(source) == RESOURCE_TYPE_SURFACE_CUBE && !cubeAsArray)
        {
            result = BindCopySampler(level, sampler);
        }
    }
    if (Succeeded(result))
    {
        result = DrawCopy(destination, level, source, cubeAsArray, layers, renderTarget);
    }

    // The views and the sampler live for this copy only, whatever its outcome; the clear
    // context keeps no binding of their handles, which the state processor hands out again.
    if (texture != 0)
    {
        sp->SetSurfaceState(0, SHADER_TYPE_PIXEL, 0);
        sp->DeleteSurfaceState(texture);
    }
    if (sampler != 0)
    {
        sp->SetSamplerState(0, SHADER_TYPE_PIXEL, 0);
        sp->DeleteSamplerState(sampler);
    }
    if (renderTarget != 0)
    {
        sp->SetColorBufferState(0, 0);
        sp->DeleteSurfaceState(renderTarget);
    }
    // Must come after the unbinding above, which would otherwise clear the caller's bindings
    // instead of those of the clear context.
    sp->SetSWStateContext(caller);
    return result;
}

RETVAL CGen4ClearProcessor::DepthStencilCopy(CSurfaceResource* destination, unsigned int level,
                                             unsigned int bitsPerPixel, CSurfaceResource* source)
{
    return CopyLevel(destination, level, bitsPerPixel, source, false, SCopyLayers{true, 0, 0});
}

// Copies layers firstLayer to lastLayer, both inclusive, each to the layer of the same number in
// the destination.
RETVAL CGen4ClearProcessor::DepthStencilCopyArrayLevels(CSurfaceResource* destination,
                                                        unsigned int level, unsigned int firstLayer,
                                                        unsigned int lastLayer,
                                                        unsigned int bitsPerPixel,
                                                        CSurfaceResource* source, bool cubeAsArray)
{
    return CopyLevel(destination, level, bitsPerPixel, source, cubeAsArray,
                     SCopyLayers{false, firstLayer, lastLayer});
}

// Draws the caller's vertices into a view the caller made. Unlike DrawCopy it sets no pixel
// shader, source texture or clear state and does not switch the context, so these must be in
// place. The layer range is passed on unclipped and has to fit both views.
RETVAL CGen4ClearProcessor::DepthStencilCopyGS(unsigned int renderTarget, SClearVertex* vertices,
                                               unsigned int count, unsigned int firstLayer,
                                               unsigned int lastLayer, bool cubeAsArray)
{
    const CSurfaceState* state = LookupSurface(renderTarget);
    ResetCommandStream();
    unsigned int geometryShader = 0;
    if (state == nullptr ||
        !CopyGeometryShader(state->GetSurfaceType(), cubeAsArray, geometryShader) ||
        firstLayer > lastLayer)
    {
        return RETVAL_UNSUPPORTED;
    }
    CPrivateStateProcessor* sp = StateProcessor();
    if (!sp->SetColorBufferState(renderTarget, 0))
    {
        return RETVAL_FAILED;
    }
    sp->SetReadAfterWriteHazard();
    const bool layered = firstLayer != 0 || lastLayer != 0;
    return SendRectangles(vertices, count, firstLayer, lastLayer, layered ? geometryShader : 0);
}

// Variant without a geometry shader, which therefore draws layer 0 only. As for
// DepthStencilCopyGS, the caller provides the vertices, pixel shader, source and state.
RETVAL CGen4ClearProcessor::DepthStencilCopyVS(unsigned int renderTarget, SClearVertex* vertices,
                                               unsigned int count)
{
    ResetCommandStream();
    CPrivateStateProcessor* sp = StateProcessor();
    if (!sp->SetColorBufferState(renderTarget, 0))
    {
        return RETVAL_FAILED;
    }
    sp->SetReadAfterWriteHazard();
    return SendRectangles(vertices, count, 0, 0, 0);
}
} // namespace GHAL3D
