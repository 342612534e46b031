// CGen5_75ClearProcessorCopy.cpp: the depth and stencil copies of the family-7 clear processor
// through the separate stencil buffer.
//
// A depth buffer with a HiZ record keeps its stencil in a separate 8-bit W-tiled buffer, while
// the depth-stencil resource that is sampled wants depth and stencil together (packed into one
// 32-bit word per texel, or a 64-bit texel of a depth word and a stencil word). A copy draws
// each layer of a run with one of the eight separate-stencil pixel shaders into a view of that
// destination layer in an unsigned-integer format of its texel size: a depth-and-stencil copy
// reads the depth from the depth source viewed as a texture (all its layers, resource 0) and the
// stencil from the separate stencil buffer (resource 1); a stencil copy reads only the stencil
// (resource 0) and writes only the stencil channel. The views are made for one layer and
// deleted after it, on every path, once the clear context no longer binds them.
//
// Runs of layers come from the resource's per-layer depth-buffer table: only layers of a table
// whose separate-stencil flag is set, rendered by a depth buffer with both records, go through
// the separate stencil buffer; every run starts with the depth buffer's pending fast clear
// resolved, so the depth buffer holds what it shows.
#include "GHAL3D/CContext.h"
#include "GHAL3D/SHiZStencilResourceData.h"
#include "GHAL3D/api/CPrivateResource.h"
#include "GHAL3D/api/CPrivateStateProcessor.h"
#include "GHAL3D/gen4/state/clear/CGen5_75ClearProcessor.h"

namespace GHAL3D
{
// One copy through the separate stencil buffer: where it writes, what it reads (depth from
// depthSource, or stencil only when that is null) and whether the vertices are laid out for a
// 1D resource.
struct CGen5_75ClearProcessor::SStencilCopy
{
    CSurfaceResource* destination;
    unsigned int level;
    unsigned int bitsPerPixel;
    CPrivate2DResource* separateStencil;
    CSurfaceResource* depthSource;
    bool oneDLayout;
};

namespace
{
// View formats: one 32-bit, two 32-bit and four 8-bit unsigned integers, and the 8-bit stencil.
constexpr SURFACE_FORMAT kOneUint32 = static_cast<SURFACE_FORMAT>(29);
constexpr SURFACE_FORMAT kTwoUint32 = static_cast<SURFACE_FORMAT>(22);
constexpr SURFACE_FORMAT kFourUint8 = static_cast<SURFACE_FORMAT>(79);
constexpr SURFACE_FORMAT kStencilUint8 = static_cast<SURFACE_FORMAT>(103);
// The depth formats with 64-bit texels (a float depth word and a stencil word).
constexpr unsigned int kWideDepthFormats[] = {35, 36};
constexpr unsigned int kWideTexelBits = 64;
constexpr unsigned int kPackedTexelBits = 32;
constexpr uint32_t kNoDepthBuffer = SHiZStencilResourceData::kNoDepthBuffer;

RESOURCE_TYPE TypeOf(const CSurfaceResource* resource)
{
    return resource != nullptr ? resource->GetResourceType() : RESOURCE_TYPE_NONE;
}

// The resource as a surface with mip levels and array layers; null for any other kind.
const CSurface1DResource* AsSurface(const CSurfaceResource* resource)
{
    const RESOURCE_TYPE type = TypeOf(resource);
    return type >= RESOURCE_TYPE_SURFACE_1D && type <= RESOURCE_TYPE_SURFACE_CUBE
               ? static_cast<const CSurface1DResource*>(resource)
               : nullptr;
}

// The last array layer of a surface (0 for one without layers or of another kind).
unsigned int LastLayer(const CSurfaceResource* resource)
{
    const CSurface1DResource* surface = AsSurface(resource);
    return surface != nullptr && surface->GetArrayLevels() != 0 ? surface->GetArrayLevels() - 1 : 0;
}

bool IsDepthBuffer(uint32_t handle)
{
    return CPrivateClearProcessor::IsValidHandle(handle);
}

// The depth buffer that renders into the layer at the level: kNoDepthBuffer without a table.
uint32_t DepthBufferOf(const CSurfaceResource* resource, unsigned int level, unsigned int layer)
{
    const CSurface1DResource* surface = AsSurface(resource);
    const SHiZStencilResourceData* table =
        resource != nullptr ? resource->GetHizStencilResourceData() : nullptr;
    if (surface == nullptr || table == nullptr)
    {
        return kNoDepthBuffer;
    }
    return table->DepthBufferOf(level, layer, surface->GetLODs(), surface->GetArrayLevels());
}

// The last layer of the run from `layer` on whose following layers the same depth buffer
// renders into.
unsigned int RunOfDepthBuffer(const CSurfaceResource* resource, unsigned int level,
                              unsigned int layer, unsigned int layers, uint32_t handle)
{
    unsigned int last = layer;
    while (last + 1 < layers && DepthBufferOf(resource, level, last + 1) == handle)
    {
        ++last;
    }
    return last;
}

bool SeparateStencilFlag(const CSurfaceResource* resource)
{
    const SHiZStencilResourceData* table =
        resource != nullptr ? resource->GetHizStencilResourceData() : nullptr;
    return table != nullptr && table->separateStencil != 0;
}

bool IsWideDepthFormat(SURFACE_FORMAT format)
{
    for (const unsigned int wide : kWideDepthFormats)
    {
        if (static_cast<unsigned int>(format) == wide)
        {
            return true;
        }
    }
    return false;
}
} // namespace

// ----- views and vertices -----

RETVAL CGen5_75ClearProcessor::CreateSeparateStencilSurfaceState(CSurfaceResource* resource,
                                                                 unsigned int offset,
                                                                 unsigned int tileOffsetX,
                                                                 unsigned int tileOffsetY,
                                                                 unsigned int& handle)
{
    if (TypeOf(resource) != RESOURCE_TYPE_SURFACE_2D)
    {
        return RETVAL_UNSUPPORTED;
    }
    CSurface2DResource* stencil = static_cast<CSurface2DResource*>(resource);
    CSurface2DState* view = nullptr;
    const RETVAL made =
        CSurface2DState::Create(kStencilUint8, offset, stencil->GetWidth(), stencil->GetHeight(), 0,
                                0, 0, 0, 0, 0, tileOffsetX, tileOffsetY, stencil, view);
    return RegisterView(made, view, handle);
}

void CGen5_75ClearProcessor::SetupCopyVerticesWithArrayLevel(unsigned int layer,
                                                             const SRectangle<float>& rect,
                                                             SClearVertex* vertices, bool oneD)
{
    SetupCopyVertices(rect, vertices, oneD);
    for (unsigned int v = 0; v < kRectangleVertexCount; ++v)
    {
        vertices[v].color[oneD ? 1 : 2] = static_cast<float>(layer);
    }
}

// ----- one layer -----

RETVAL CGen5_75ClearProcessor::CopyLayer(const SStencilCopy& copy, unsigned int layer,
                                         RETVAL result)
{
    CPrivateStateProcessor* sp = StateProcessor();
    const bool depth = copy.depthSource != nullptr;
    const bool wide = copy.bitsPerPixel == kWideTexelBits;
    const SURFACE_FORMAT targetFormat = wide ? kTwoUint32 : depth ? kOneUint32 : kFourUint8;
    const unsigned int stencilSlot = depth ? 1 : 0;

    // The views of this layer: the destination layer, the depth source's layers, the stencil.
    unsigned int renderTarget = 0;
    unsigned int depthTexture = 0;
    unsigned int stencilTexture = 0;
    if (Succeeded(result))
    {
        result = CreateDepthSurfaceState(copy.destination, copy.level, layer, layer, renderTarget,
                                         true, targetFormat);
        // A kind without views leaves nothing to draw into.
        if (Succeeded(result) && renderTarget == 0)
        {
            result = RETVAL_UNSUPPORTED;
        }
    }
    if (Succeeded(result) && depth)
    {
        result =
            CreateDepthSurfaceState(copy.depthSource, copy.level, 0, LastLayer(copy.depthSource),
                                    depthTexture, true, kOneUint32);
        if (Succeeded(result) && depthTexture == 0)
        {
            result = RETVAL_UNSUPPORTED;
        }
        if (Succeeded(result))
        {
            sp->SetSurfaceState(depthTexture, SHADER_TYPE_PIXEL, 0);
        }
    }
    if (Succeeded(result))
    {
        result = CreateSeparateStencilSurfaceState(copy.separateStencil, 0, 0, 0, stencilTexture);
        if (Succeeded(result))
        {
            sp->SetSurfaceState(stencilTexture, SHADER_TYPE_PIXEL, stencilSlot);
        }
    }

    SClearVertex vertices[kRectangleVertexCount];
    SRectangle<float> rect;
    if (Succeeded(result))
    {
        result = GetWholeSurfaceSize(renderTarget, rect);
    }
    if (Succeeded(result))
    {
        // The depth texture holds every layer and is read at this one; the stencil texture has
        // a single layer, so a stencil copy reads it at the pixel alone.
        if (depth)
        {
            SetupCopyVerticesWithArrayLevel(layer, rect, vertices, copy.oneDLayout);
        }
        else
        {
            SetupCopyVertices(rect, vertices, copy.oneDLayout);
        }
        // A stencil copy writes the stencil channel only: the stencil word of a 64-bit texel
        // (green of the two-word view) or the stencil byte of a 32-bit one (alpha of the
        // four-byte view).
        const bool all = depth;
        const unsigned int allocation = copy.destination->GetAllocationType();
        SetClearState(false, allocation == 1 || allocation == 2, false, false, 0, false, true,
                      renderTarget, all, all || wide, all, all || !wide);
    }

    // The shader of the texel size and the kind of the resource written; 2D packed for a texel
    // size of neither 32 nor 64 bits.
    const bool known = wide || copy.bitsPerPixel == kPackedTexelBits;
    const bool oneD = known && TypeOf(copy.destination) == RESOURCE_TYPE_SURFACE_1D;
    const unsigned int member = (depth ? 0u : 4u) + (oneD ? 0u : 2u) + (wide ? 1u : 0u);
    sp->SetPixelShader(GetStencilShaderHandle(static_cast<STENCIL_SHADER>(member)));

    if (Succeeded(result))
    {
        result = DepthStencilCopyVS(renderTarget, vertices, kRectangleVertexCount);
    }

    // The clear context keeps no binding of the views, whose handles the state processor hands
    // out again.
    if (stencilTexture != 0)
    {
        sp->SetSurfaceState(0, SHADER_TYPE_PIXEL, stencilSlot);
        sp->DeleteSurfaceState(stencilTexture);
    }
    if (depthTexture != 0)
    {
        sp->SetSurfaceState(0, SHADER_TYPE_PIXEL, 0);
        sp->DeleteSurfaceState(depthTexture);
    }
    if (renderTarget != 0)
    {
        sp->SetColorBufferState(0, 0);
        sp->DeleteSurfaceState(renderTarget);
    }
    return result;
}

RETVAL CGen5_75ClearProcessor::CopyLayers(const SStencilCopy& copy, unsigned int firstLayer,
                                          unsigned int lastLayer)
{
    CPrivateStateProcessor* sp = StateProcessor();
    const unsigned int caller = sp->GetCurrentSWStateHandle();
    sp->SetSWStateContext(ClearStateHandle());
    RETVAL result = SendPipelineControl(kCopyFlush);
    for (unsigned int layer = firstLayer; layer <= lastLayer; ++layer)
    {
        // After the first failure the layers make no views and draw nothing.
        result = CopyLayer(copy, layer, result);
        if (layer == lastLayer)
        {
            break;
        }
    }
    sp->SetSWStateContext(caller);
    return result;
}

// ----- the copies -----

RETVAL CGen5_75ClearProcessor::SeparateStencilCopy(CSurfaceResource* destination,
                                                   unsigned int level, unsigned int firstLayer,
                                                   unsigned int lastLayer,
                                                   unsigned int bitsPerPixel,
                                                   CPrivate2DResource* separateStencil,
                                                   CSurfaceResource* layoutSource)
{
    const SStencilCopy copy{destination,  level,
                            bitsPerPixel, separateStencil,
                            nullptr,      TypeOf(layoutSource) == RESOURCE_TYPE_SURFACE_1D};
    return CopyLayers(copy, firstLayer, lastLayer);
}

RETVAL CGen5_75ClearProcessor::DepthSeparateStencilCopy(CSurfaceResource* destination,
                                                        unsigned int level, unsigned int firstLayer,
                                                        unsigned int lastLayer,
                                                        unsigned int bitsPerPixel,
                                                        CPrivate2DResource* separateStencil,
                                                        CSurfaceResource* depthSource)
{
    if (depthSource == nullptr)
    {
        return RETVAL_UNSUPPORTED;
    }
    const SStencilCopy copy{destination,  level,
                            bitsPerPixel, separateStencil,
                            depthSource,  TypeOf(depthSource) == RESOURCE_TYPE_SURFACE_1D};
    return CopyLayers(copy, firstLayer, lastLayer);
}

RETVAL CGen5_75ClearProcessor::StencilCopyLevel(CSurfaceResource* resource, unsigned int level,
                                                unsigned int bitsPerPixel, RETVAL result)
{
    const unsigned int layers = AsSurface(resource)->GetArrayLevels();
    const bool separate = SeparateStencilFlag(resource);
    unsigned int layer = 0;
    while (layer < layers)
    {
        const uint32_t handle = DepthBufferOf(resource, level, layer);
        CPrivate2DResource* separateStencil =
            IsDepthBuffer(handle) ? GetSeparateStencilBufferResource(handle) : nullptr;
        if (!separate || !IsDepthBuffer(handle) || GetHiZBufferResource(handle) == nullptr ||
            separateStencil == nullptr)
        {
            ++layer;
            continue;
        }
        const unsigned int last = RunOfDepthBuffer(resource, level, layer, layers, handle);
        if (Succeeded(result))
        {
            result = DepthBufferResolve(handle, kDepthBufferResolveDepth);
        }
        if (Succeeded(result))
        {
            result = SeparateStencilCopy(resource, level, layer, last, bitsPerPixel,
                                         separateStencil, resource);
        }
        layer = last + 1;
    }
    return result;
}

RETVAL CGen5_75ClearProcessor::StencilCopy(unsigned int depthBuffer)
{
    const CSurfaceState* state = IsValidHandle(depthBuffer) ? LookupSurface(depthBuffer) : nullptr;
    CSurfaceResource* resource = state != nullptr ? state->GetResource() : nullptr;
    const CSurface1DResource* surface = AsSurface(resource);
    if (surface == nullptr || surface->GetLODs() == 0)
    {
        return RETVAL_SUCCESS;
    }
    const unsigned int bitsPerPixel =
        IsWideDepthFormat(state->GetFormat()) ? kWideTexelBits : kPackedTexelBits;
    RETVAL result = RETVAL_SUCCESS;
    for (unsigned int level = 0; level < surface->GetLODs(); ++level)
    {
        result = StencilCopyLevel(resource, level, bitsPerPixel, result);
    }
    return result;
}

RETVAL CGen5_75ClearProcessor::DepthStencilCopy(CSurfaceResource* destination, unsigned int level,
                                                unsigned int bitsPerPixel, CSurfaceResource* source)
{
    const CSurface1DResource* surface = AsSurface(source);
    if (surface == nullptr)
    {
        // Not a surface with layers: the Gen4 copy gives its answer.
        return CGen4ClearProcessor::DepthStencilCopy(destination, level, bitsPerPixel, source);
    }
    const unsigned int layers = surface->GetArrayLevels();
    const bool separate = SeparateStencilFlag(source);
    RETVAL result = RETVAL_SUCCESS;
    unsigned int layer = 0;
    while (layer < layers)
    {
        const uint32_t handle = DepthBufferOf(source, level, layer);
        CPrivate2DResource* hiz = IsDepthBuffer(handle) ? GetHiZBufferResource(handle) : nullptr;
        CPrivate2DResource* separateStencil =
            IsDepthBuffer(handle) ? GetSeparateStencilBufferResource(handle) : nullptr;
        unsigned int last = layer;
        if (separate && hiz != nullptr && separateStencil != nullptr)
        {
            // Depth from the source, stencil from the depth buffer's separate stencil buffer.
            last = RunOfDepthBuffer(source, level, layer, layers, handle);
            if (Succeeded(result))
            {
                result = DepthBufferResolve(handle, kDepthBufferResolveDepth);
                if (Succeeded(result))
                {
                    result = DepthSeparateStencilCopy(destination, level, layer, last, bitsPerPixel,
                                                      separateStencil, source);
                }
            }
        }
        else
        {
            // The source holds depth and stencil: the Gen4 copy, over the following layers that
            // no depth buffer renders into and, without the separate-stencil flag, those of the
            // same depth buffer.
            for (;;)
            {
                if (last + 1 >= layers)
                {
                    break;
                }
                const uint32_t next = DepthBufferOf(source, level, last + 1);
                if (IsDepthBuffer(next) && (separate || next != handle))
                {
                    break;
                }
                ++last;
            }
            if (hiz != nullptr && Succeeded(result))
            {
                result = DepthBufferResolve(handle, kDepthBufferResolveDepth);
            }
            if (Succeeded(result))
            {
                result = DepthStencilCopyArrayLevels(destination, level, layer, last, bitsPerPixel,
                                                     source, true);
            }
        }
        layer = last + 1;
    }
    return result;
}
} // namespace GHAL3D
