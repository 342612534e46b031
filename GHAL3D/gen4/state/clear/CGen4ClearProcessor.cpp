// CGen4ClearProcessor.cpp: construction and destruction of the Gen4 clear processor, the colour
// and depth/stencil clears, the clear state they and the copies share, the conversion of clear
// colours for integer formats, the whole-surface rectangle and the operations that have no
// work on these families.
#include "GHAL3D/gen4/state/clear/CGen4ClearProcessor.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "GHAL3D/CContext.h"
#include "GHAL3D/api/CPrivateStateProcessor.h"
#include "tSTD/Numeric.h"

namespace GHAL3D
{
namespace
{
bool IsOneOf(unsigned int value, std::initializer_list<unsigned int> values)
{
    for (unsigned int v : values)
    {
        if (v == value)
        {
            return true;
        }
    }
    return false;
}

// The numbers of this list and of the unsigned one do not overlap, so the order in which
// ConvertClearColor tests them does not matter. A format in neither list has its clear colour
// passed on unchanged, so a new integer format has to be entered in one of them to get a
// conversion.
bool IsSignedIntegerFormat(SURFACE_FORMAT format)
{
    return IsOneOf(format, {6, 21, 28, 41, 55, 62, 78, 96, 102});
}

bool IsUnsignedIntegerFormat(SURFACE_FORMAT format)
{
    return IsOneOf(format, {7, 22, 29, 42, 56, 63, 71, 79, 97, 103});
}

// 8-bit normalized RGBA formats with R in the low byte, and BGRA ones with B there.
bool IsRgbaByteFormat(SURFACE_FORMAT format)
{
    return format == 80 || format == 85;
}
bool IsBgraByteFormat(SURFACE_FORMAT format)
{
    return format == 88 || format == 90;
}

// A size shifted right by a mip level; levels of 32 and more leave nothing.
unsigned int AtLevel(unsigned int size, unsigned int level)
{
    // Shifting a 32-bit value by 32 or more is undefined in C++, hence the test. A size of 1024 at
    // level 3 gives 128; a size of 5 at level 3 gives 0, which GetWholeSurfaceSize later raises to
    // 1.
    return level < 32 ? size >> level : 0;
}

// The layers a clear of a 1D, 2D, 3D or cube surface state writes: a cube's faces by their
// numbers, the layers (slices) of the other kinds relative to the view's first. False for a
// view whose last level lies before its first.
bool LayerRange(const CSurfaceState* state, unsigned int& first, unsigned int& last)
{
    // The cast is unchecked: callers must have established that the surface type is 1D, 2D, 3D or
    // cube before they call.
    const CSurface1DState* view = static_cast<const CSurface1DState*>(state);
    if (view->GetMaxArrayLevel() < view->GetMinArrayLevel())
    {
        return false;
    }
    const bool cube = state->GetSurfaceType() == SURFACE_TYPE_CUBE;
    first = cube ? view->GetMinArrayLevel() : 0;
    // A 2D view of layers 4 to 7 gives 0 to 3, while a cube view of faces 2 to 5 keeps 2 to 5. The
    // test above guarantees that the subtraction cannot wrap and that first <= last, which the
    // loop in SendRectangles relies on.
    last = cube ? view->GetMaxArrayLevel() : view->GetMaxArrayLevel() - view->GetMinArrayLevel();
    return true;
}

// The primitive topologies of the clears: a rectangle list, and one whose pixel kernel is built
// with clear render-target writes.
constexpr PRIMITIVE_TOPOLOGY_TYPE kRectangleList = PRIMITIVE_TOPOLOGY_TYPE(20);
constexpr PRIMITIVE_TOPOLOGY_TYPE kClearRectangleList = PRIMITIVE_TOPOLOGY_TYPE(21);

SVertexElement Element(SHADER_USAGE usage, unsigned int format, unsigned int offset, bool enable)
{
    return SVertexElement{usage, 0, static_cast<SURFACE_FORMAT>(format), 0, offset, enable};
}
} // namespace

// Creates no shaders: the handles stay 0 until Initialize has built them, so Initialize has to
// come before the first clear.
CGen4ClearProcessor::CGen4ClearProcessor(CContext* context) : CPrivateClearProcessor(context) {}

// The handles go back through the state processor, so it must still exist when this object is
// destroyed.
CGen4ClearProcessor::~CGen4ClearProcessor()
{
    DeleteGeometryShaders();
    DeletePixelShaders();
}

bool CGen4ClearProcessor::TruncatesToMultipleOfFour(float value)
{
    // Written as a negated conjunction so that NaN, which fails both comparisons, is rejected too.
    // It also keeps the cast below within range. Both ends are excluded, so -2147483648 itself
    // gives false although it is a multiple of 4.
    if (!(value > -2147483648.0f && value < 2147483648.0f))
    {
        return false;
    }
    // The fraction is dropped before the test: 8.9 becomes 8 and passes, -3.5 becomes -3 and
    // fails, and 0.5 becomes 0 and passes.
    return static_cast<int64_t>(value) % 4 == 0;
}

// A missing state processor and a handle without surface state both come back as null, so callers
// have a single case to test before they use the result.
CSurfaceState* CGen4ClearProcessor::LookupSurface(unsigned int handle) const
{
    const CPrivateStateProcessor* stateProcessor = StateProcessor();
    return stateProcessor != nullptr ? stateProcessor->GetSurfaceState(handle) : nullptr;
}

// ----- the whole surface and its sample count -----

RETVAL CGen4ClearProcessor::GetWholeSurfaceSize(unsigned int handle, SRectangle<float>& rect) const
{
    // The output is filled before the first exit, so a caller that gets a failure still holds a
    // defined one-by-one rectangle.
    rect = SRectangle<float>{0.0f, 1.0f, 0.0f, 1.0f};
    const CSurfaceState* state = LookupSurface(handle);
    if (state == nullptr)
    {
        return RETVAL_UNSUPPORTED;
    }
    const CResource* resource = state->GetResource();
    const unsigned int resourceType =
        resource != nullptr ? static_cast<unsigned int>(resource->GetResourceType()) : 0u;
    // Both range tests depend on the 1D, 2D, 3D and cube resource types being consecutive in that
    // order. They guard the unchecked casts below: a 1D resource has to fail the second test,
    // because the 2D branch reads a height through CSurface2DResource.
    const bool surface1D =
        resourceType >= RESOURCE_TYPE_SURFACE_1D && resourceType <= RESOURCE_TYPE_SURFACE_CUBE;
    const bool surface2D =
        resourceType >= RESOURCE_TYPE_SURFACE_2D && resourceType <= RESOURCE_TYPE_SURFACE_CUBE;
    unsigned int width = 0;
    unsigned int height = 1;
    switch (static_cast<unsigned int>(state->GetSurfaceType()))
    {
    case SURFACE_TYPE_1D:
    {
        if (!surface1D)
        {
            return RETVAL_UNSUPPORTED;
        }
        // The view's most detailed level sets the size, not level 0 of the resource: a 256 wide
        // resource viewed from level 2 is cleared over 64 pixels.
        const unsigned int level = static_cast<const CSurface1DState*>(state)->GetMinLOD();
        width = AtLevel(static_cast<const CSurface1DResource*>(resource)->GetWidth(), level);
        break;
    }
    case SURFACE_TYPE_2D:
    case SURFACE_TYPE_3D:
    case SURFACE_TYPE_CUBE:
    {
        if (!surface2D)
        {
            return RETVAL_UNSUPPORTED;
        }
        const unsigned int level = static_cast<const CSurface1DState*>(state)->GetMinLOD();
        const CSurface2DResource* resource2D = static_cast<const CSurface2DResource*>(resource);
        width = AtLevel(resource2D->GetWidth(), level);
        height = AtLevel(resource2D->GetHeight(), level);
        break;
    }
    case SURFACE_TYPE_CONSTANT_BUFFER:
    case 6:
    case SURFACE_TYPE_VERTEX_BUFFER:
    case SURFACE_TYPE_BUFFER:
    {
        // A buffer is as wide as the elements of its format it holds.
        const CBufferState* buffer = dynamic_cast<const CBufferState*>(state);
        if (buffer == nullptr)
        {
            return RETVAL_UNSUPPORTED;
        }
        // FormatSize is in bits. With a 32-bit format a buffer of 256 bytes is 64 elements wide; a
        // format of less than 8 bits would give 0 bytes here, so the division falls back to 1. The
        // height keeps its initial 1.
        const unsigned int bytes = FormatSize(buffer->GetFormat()) / 8;
        width = buffer->GetLength() / (bytes != 0 ? bytes : 1);
        break;
    }
    default:
        return RETVAL_UNSUPPORTED;
    }
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    // Small mip levels can shift down to 0, and an empty rectangle would draw nothing. A 1024 by 4
    // surface at level 5 computes as 32 by 0 and is returned as 32 by 1.
    rect = SRectangle<float>{0.0f, w > 1.0f ? w : 1.0f, 0.0f, h > 1.0f ? h : 1.0f};
    return RETVAL_SUCCESS;
}

// Only a 2D resource is asked for its count; a cube or 3D resource reports 1 as well.
// SetClearState derives the sample mask from the result.
unsigned int CGen4ClearProcessor::GetNumMultisamplesInResource(unsigned int handle) const
{
    const CSurfaceState* state = LookupSurface(handle);
    const CResource* resource = state != nullptr ? state->GetResource() : nullptr;
    if (resource == nullptr || resource->GetResourceType() != RESOURCE_TYPE_SURFACE_2D)
    {
        return 1;
    }
    return static_cast<const CSurface2DResource*>(resource)->GetNumMultisamples();
}

// ----- clear colours -----

void CGen4ClearProcessor::ConvertClearColorToSINT(const float* in, float* out)
{
    for (unsigned int c = 0; c < 4; ++c)
    {
        const float x = in[c];
        // The default covers NaN, minus infinity and finite values out of range, because they fail
        // both tests below. The upper bound is exclusive since 2^31 does not fit an int32_t and
        // the cast would be undefined. Thus 3.7 gives 3 and -1.5 gives 0xFFFFFFFF.
        uint32_t bits = 0x80000000u;
        if (std::isinf(x) && x > 0.0f)
        {
            bits = 0x7FFFFFFFu;
        }
        else if (x >= -2147483648.0f && x < 2147483648.0f)
        {
            bits = static_cast<uint32_t>(static_cast<int32_t>(x));
        }
        // The float only carries the integer's bits. It must not go through arithmetic or a
        // numeric conversion on the way to the pixel shader, which writes the bits as they are.
        out[c] = tSTD::BitsToFloat(bits);
    }
}

void CGen4ClearProcessor::ConvertClearColorToUINT(const float* in, float* out)
{
    for (unsigned int c = 0; c < 4; ++c)
    {
        const float x = in[c];
        uint32_t bits = 0;
        if (std::isinf(x) && x > 0.0f)
        {
            bits = 0xFFFFFFFFu;
        }
        else if (x >= 0.0f && x < 9223372036854775808.0f)
        {
            // The detour through 64 bits keeps the cast defined for values from 2^32 up to the
            // 2^63 bound, of which only the low word is kept: 4294967808 (2^32 + 512) gives 512.
            // Values from -1 to 0 never reach this cast and stay 0.
            bits = static_cast<uint32_t>(static_cast<uint64_t>(x));
        }
        out[c] = tSTD::BitsToFloat(bits);
    }
}

// Only the whole-surface ClearRenderTarget calls this. The rectangle overload sends its colour as
// given, so its callers must pass integer formats the raw patterns themselves.
void CGen4ClearProcessor::ConvertClearColor(unsigned int handle, const float* in, float* out) const
{
    const CSurfaceState* state = LookupSurface(handle);
    const SURFACE_FORMAT format = state != nullptr ? state->GetFormat() : SURFACE_FORMAT_UNKNOWN;
    if (state != nullptr && IsSignedIntegerFormat(format))
    {
        ConvertClearColorToSINT(in, out);
    }
    else if (state != nullptr && IsUnsignedIntegerFormat(format))
    {
        ConvertClearColorToUINT(in, out);
    }
    else
    {
        std::memcpy(out, in, 4 * sizeof(float));
    }
}

// ----- clear state -----

void CGen4ClearProcessor::SetRectangleDrawState(CPrivateStateProcessor* sp)
{
    // These calls act on whichever context is current, so SetClearState switches to the clear
    // context before calling here. Because back faces are culled, the vertices have to keep the
    // winding that counts as front, or the rectangle disappears.
    sp->SetDoubleSidedStencilEnable(false);
    sp->SetEarlyDepthTestEnable(true);
    sp->SetDepthRange(0, SRange<float>{0.0f, 1.0f});
    sp->SetLogicOpEnable(false);
    sp->SetAlphaTestEnable(false);
    sp->SetIndependentAlphaBlendEnable(false);
    sp->SetColorBlendPostClampEnable(false);
    sp->SetColorBlendPreClampEnable(false);
    sp->SetColorBlendEnable(0, false);
    sp->SetColorDitherEnable(false);
    sp->SetCullMode(RENDERSTATE_CULL_MODE_BACK);
    sp->SetFrontWindingMode(RENDERSTATE_FRONT_WINDING(0));
    sp->SetLastPixelEnable(false);
    sp->SetLineAntialiasingEnable(false);
    sp->SetLogicOpEnable(false);
    sp->SetScissorRectangleEnable(false);
    sp->SetDrawingRectangleOrigin(0, 0);
    sp->SetLineStippleEnable(false);
    sp->SetPolygonStippleEnable(false);
    sp->SetVertexPositionSpace(VERTEXSTATE_POSITION_SPACE(1));
    sp->SetVertexBufferAddressOffset(0, 0);
}

// Makes the clear context current without saving the previous one, so callers read
// GetCurrentSWStateHandle first and restore it afterwards. The same context serves successive
// clears and copies, which is why the branches below also write the disabled case: a stencil clear
// would otherwise leave its stencil test on for the next colour clear.
void CGen4ClearProcessor::SetClearState(bool colour, bool fastClear, bool depth, bool stencil,
                                        unsigned int stencilValue, bool copyTwoElements,
                                        bool copyWithLayers, unsigned int surface, bool red,
                                        bool green, bool blue, bool alpha)
{
    CPrivateStateProcessor* sp = StateProcessor();
    sp->SetSWStateContext(ClearStateHandle());
    sp->SetPrimitiveTopology(colour && fastClear ? kClearRectangleList : kRectangleList);
    if (colour || copyTwoElements || copyWithLayers)
    {
        sp->SetColorWriteEnable(true);
        sp->SetColorDitherEnable(false);
        sp->SetFogEnable(false);
        sp->SetRenderTargetComponentWriteEnables(0, alpha, red, green, blue);
    }
    else
    {
        sp->SetColorWriteEnable(false);
        sp->SetColorBufferState(0, 0);
    }
    // With the depth test off, the old depth contents cannot reject pixels of the rectangle,
    // whatever is in the buffer.
    sp->SetDepthTestEnable(false);
    if (depth)
    {
        sp->SetDepthWriteEnable(true);
        sp->SetGlobalDepthOffsetEnable(false);
    }
    else
    {
        sp->SetDepthWriteEnable(false);
        // Handle 0 is set here even for a stencil-only clear; ClearDepthBufferGS binds the real
        // buffer afterwards. This function therefore has to run before the drawing half, not after
        // it.
        sp->SetDepthBufferState(0);
    }
    if (stencil)
    {
        sp->SetStencilWriteEnable(true);
        sp->SetStencilWriteMask(0xFF);
        sp->SetStencilReferenceValue(stencilValue);
        sp->SetStencilTestEnable(true);
        // Always passing and replacing on a pass stores the reference value in each pixel covered,
        // in all eight bits given by the write mask.
        sp->SetStencilTestFunction(RENDERSTATE_COMPARE_FUNCTION_ALWAYS);
        sp->SetStencilPassDepthPassOperation(RENDERSTATE_STENCIL_OPERATION_REPLACE);
    }
    else
    {
        sp->SetStencilWriteEnable(false);
        sp->SetStencilTestEnable(false);
    }
    SetRectangleDrawState(sp);
    if (copyTwoElements || copyWithLayers)
    {
        // The position starts at byte 0, the texture coordinate at 16 and the two layer words at
        // 32 and 36. Without layer words, elements 2 and 3 are explicitly disabled so that those
        // of an earlier layered copy do not stay enabled. If both copy flags are set, the layout
        // without layer words wins.
        const SVertexElement disabled = Element(SHADER_USAGE_NONE, 0, 0, false);
        sp->SetVertexElement(0, Element(SHADER_USAGE_POSITION, 5, 0, true));
        sp->SetVertexElement(1, Element(SHADER_USAGE_TEXTURE_COORDINATE, 5, 16, true));
        sp->SetVertexElement(2,
                             copyTwoElements ? disabled : Element(SHADER_USAGE_NONE, 29, 32, true));
        sp->SetVertexElement(3,
                             copyTwoElements ? disabled : Element(SHADER_USAGE_NONE, 29, 36, true));
    }
    else
    {
        SetClearVertexElements(sp);
    }
    sp->SetVertexBufferAccessMode(0, VERTEXBUFFER_ACCESS_MODE(0));
    sp->SetVertexBufferInstanceDataStepRate(0, 0);
    // Constant interpolation hands the vertex colour through untouched. Interpolating would do
    // float arithmetic on what may be integer patterns or packed pixels and change their bits.
    sp->SetDefaultColorInterpolationMode(SHADER_INTERPOLATION_MODE_CONSTANT);
    sp->SetPixelShader(m_Shaders[SHADER_CLEAR_PS]);
    // Four samples need four mask bits, hence 0xF; a single-sampled surface uses only bit 0.
    sp->SetSampleMask(GetNumMultisamplesInResource(surface) == 4 ? 0xFu : 1u);
    // Switched off for each operation; ClearRenderTarget turns it on again after this call when
    // the rectangle and format allow it.
    sp->Set128BppClearEnable(false);
}

// ----- drawing -----

RETVAL CGen4ClearProcessor::SendRectangles(SClearVertex* vertices, unsigned int count,
                                           unsigned int firstLayer, unsigned int lastLayer,
                                           unsigned int geometryShader)
{
    // Handle 0 leaves the geometry stage without a shader: one rectangle is drawn and the layer
    // words in the vertices are left as they were.
    StateProcessor()->SetGeometryShader(geometryShader);
    if (geometryShader == 0)
    {
        return SendRectangle(vertices, kClearVertexStride, count);
    }
    // One invocation of the geometry shader emits at most kLayersPerPass layers: a longer
    // range is drawn as several rectangles, each with its part of the range.
    unsigned int first = firstLayer;
    // Expects firstLayer <= lastLayer, as the unsigned difference would wrap otherwise. With three
    // vertices per layer, 2048 output vertices cover 682 layers, so layers 0 to 1000 go out as 0
    // to 681 and 682 to 1000. Exactly 682 layers still fit one pass.
    for (;;)
    {
        const unsigned int last =
            lastLayer - first >= kLayersPerPass ? first + (kLayersPerPass - 1) : lastLayer;
        for (unsigned int v = 0; v < count; ++v)
        {
            vertices[v].firstLayer = first;
            vertices[v].lastLayer = last;
        }
        const RETVAL result = SendRectangle(vertices, kClearVertexStride, count);
        // The end is tested before first advances, so the loop stops without stepping past
        // lastLayer. A failure ends it early, with the layers of earlier passes already sent.
        if (!Succeeded(result) || last >= lastLayer)
        {
            return result;
        }
        first = last + 1;
    }
}

RETVAL CGen4ClearProcessor::ClearRenderTargetGS(unsigned int handle, SClearVertex* vertices,
                                                unsigned int count)
{
    const CSurfaceState* state = LookupSurface(handle);
    if (state == nullptr)
    {
        return RETVAL_UNSUPPORTED;
    }
    unsigned int first = 0;
    unsigned int last = 0;
    switch (static_cast<unsigned int>(state->GetSurfaceType()))
    {
    case SURFACE_TYPE_1D:
    case SURFACE_TYPE_2D:
    case SURFACE_TYPE_3D:
    case SURFACE_TYPE_CUBE:
        if (!LayerRange(state, first, last))
        {
            return RETVAL_UNSUPPORTED;
        }
        break;
    case SURFACE_TYPE_CONSTANT_BUFFER:
    case 6:
    case SURFACE_TYPE_VERTEX_BUFFER:
    case SURFACE_TYPE_BUFFER:
        // Buffers have no layers: first and last stay 0, and the rectangle is drawn without the
        // geometry shader.
        break;
    default:
        return RETVAL_UNSUPPORTED;
    }
    CPrivateStateProcessor* sp = StateProcessor();
    if (!sp->SetColorBufferState(handle, 0))
    {
        return RETVAL_FAILED;
    }
    sp->SetReadAfterWriteHazard();
    // The geometry shader is bound only when there is more than one layer to reach; a single layer
    // is drawn directly. Unlike the depth half, this function does not reset the command stream,
    // so the caller does that beforehand.
    return SendRectangles(vertices, count, first, last,
                          first < last ? m_Shaders[SHADER_CLEAR_GS] : 0);
}

RETVAL CGen4ClearProcessor::ClearDepthBufferGS(unsigned int handle, SClearVertex* vertices,
                                               unsigned int count)
{
    const CSurfaceState* state = LookupSurface(handle);
    ResetCommandStream();
    if (state == nullptr)
    {
        return RETVAL_UNSUPPORTED;
    }
    const SURFACE_TYPE type = state->GetSurfaceType();
    unsigned int first = 0;
    unsigned int last = 0;
    // The type test comes first because LayerRange casts without checking. It rejects buffer
    // surfaces, which the colour path accepts.
    if (type < SURFACE_TYPE_1D || type > SURFACE_TYPE_CUBE || !LayerRange(state, first, last))
    {
        return RETVAL_UNSUPPORTED;
    }
    const bool cube = type == SURFACE_TYPE_CUBE;
    CPrivateStateProcessor* sp = StateProcessor();
    if (!sp->SetDepthBufferState(handle))
    {
        return RETVAL_FAILED;
    }
    sp->SetReadAfterWriteHazard();
    // A cube's faces are selected by the array index, so even a single face goes through the
    // geometry shader.
    return SendRectangles(vertices, count, first, last,
                          first < last || cube ? m_Shaders[SHADER_CLEAR_GS] : 0);
}

// ----- the clears -----

RETVAL CGen4ClearProcessor::ClearRenderTarget(unsigned int renderTarget, const float* colour)
{
    if (colour == nullptr)
    {
        return RETVAL_UNSUPPORTED;
    }
    float converted[4];
    ConvertClearColor(renderTarget, colour, converted);
    SRectangle<float> rect;
    // Failing here leaves the caller's context untouched, since the switch to the clear context
    // happens only in the overload called below.
    if (!Succeeded(GetWholeSurfaceSize(renderTarget, rect)))
    {
        return RETVAL_UNSUPPORTED;
    }
    const SColor value{converted[0], converted[1], converted[2], converted[3]};
    return ClearRenderTarget(renderTarget, rect, value, true, true, true, true);
}

RETVAL CGen4ClearProcessor::ClearRenderTarget(unsigned int renderTarget,
                                              const SRectangle<float>& rect, const SColor& colour,
                                              bool red, bool green, bool blue, bool alpha)
{
    const CSurfaceState* state = LookupSurface(renderTarget);
    const CSurfaceResource* resource = state != nullptr ? state->GetResource() : nullptr;
    const unsigned int allocation =
        resource != nullptr ? static_cast<unsigned int>(resource->GetAllocationType()) : 0u;
    // True only if a resource was found, which implies a surface state. The long condition below
    // tests fastClear first and can therefore use state without a null check of its own.
    const bool fastClear = allocation == 1 || allocation == 2;
    CPrivateStateProcessor* sp = StateProcessor();
    const unsigned int caller = sp->GetCurrentSWStateHandle();
    SetClearState(true, fastClear, false, false, 0, false, false, renderTarget, red, green, blue,
                  alpha);

    // A 32-bit RGBA target whose rectangle starts and ends on multiples of four pixels is
    // cleared four pixels at a time through a view with 128-bit pixels.
    SRectangle<float> area = rect;
    SColor value = colour;
    // All four channels must be written because each channel of the wide view holds a whole pixel,
    // so a channel mask could no longer pick out red or alpha. Width and both horizontal edges
    // must be multiples of four so that no wide pixel reaches past the area to clear.
    if (fastClear && red && green && blue && alpha && allocation == 1 &&
        state->GetSurfaceType() == SURFACE_TYPE_2D &&
        (IsRgbaByteFormat(state->GetFormat()) || IsBgraByteFormat(state->GetFormat())) &&
        static_cast<const CSurface1DState*>(state)->GetWidth() % 4 == 0 &&
        TruncatesToMultipleOfFour(rect.left) && TruncatesToMultipleOfFour(rect.right))
    {
        sp->Set128BppClearEnable(true);
        // Only the horizontal edges shrink, as four neighbouring pixels in a row form one wide
        // pixel: 0 to 64 becomes 0 to 16, with the rows unchanged.
        area.left = rect.left * 0.25f;
        area.right = rect.right * 0.25f;
        // Each channel as an 8-bit normalized value: NaN 0, otherwise clamped to [0, 1].
        const uint32_t r = tSTD::Float32ToUnorm<8>(colour.red);
        const uint32_t g = tSTD::Float32ToUnorm<8>(colour.green);
        const uint32_t b = tSTD::Float32ToUnorm<8>(colour.blue);
        const uint32_t a = tSTD::Float32ToUnorm<8>(colour.alpha);
        // Opaque red has r and a at 255 and packs to 0xFF0000FF with R in the low byte, or to
        // 0xFFFF0000 with B there.
        const uint32_t word = IsRgbaByteFormat(state->GetFormat()) ? r | g << 8 | b << 16 | a << 24
                                                                   : b | g << 8 | r << 16 | a << 24;
        const float packed = tSTD::BitsToFloat(word);
        // The same word in the four channels gives four identical 32-bit pixels per wide pixel.
        value = SColor{packed, packed, packed, packed};
    }

    SClearVertex vertices[kRectangleVertexCount];
    SetupClearVertices(area, value, 1.0f, vertices);
    ResetCommandStream();
    const RETVAL result = ClearRenderTargetGS(renderTarget, vertices, kRectangleVertexCount);
    // Reached on success and failure alike, so the caller's context is current again before the
    // result is returned.
    sp->SetSWStateContext(caller);
    return result;
}

RETVAL CGen4ClearProcessor::ClearDepthBuffer(unsigned int depthBuffer, float depth,
                                             unsigned char stencil, bool clearDepth,
                                             bool clearStencil)
{
    SRectangle<float> rect;
    if (!Succeeded(GetWholeSurfaceSize(depthBuffer, rect)))
    {
        return RETVAL_UNSUPPORTED;
    }
    return ClearDepthBuffer(depthBuffer, rect, depth, stencil, clearDepth, clearStencil);
}

RETVAL CGen4ClearProcessor::ClearDepthBuffer(unsigned int depthBuffer,
                                             const SRectangle<float>& rect, float depth,
                                             unsigned char stencil, bool clearDepth,
                                             bool clearStencil)
{
    SClearVertex vertices[kRectangleVertexCount];
    SetupClearVertices(rect, SColor{1.0f, 1.0f, 1.0f, 1.0f}, depth, vertices);
    CPrivateStateProcessor* sp = StateProcessor();
    const unsigned int caller = sp->GetCurrentSWStateHandle();
    // The four channel flags have no effect here, because without a colour target SetClearState
    // turns colour writes off altogether. The surface handle is still needed, for the sample mask.
    SetClearState(false, false, clearDepth, clearStencil, stencil, false, false, depthBuffer, true,
                  true, true, true);
    const RETVAL result = ClearDepthBufferGS(depthBuffer, vertices, kRectangleVertexCount);
    sp->SetSWStateContext(caller);
    return result;
}

// ----- no work on these families -----

RETVAL CGen4ClearProcessor::DepthBufferResolve(unsigned int, DEPTH_BUFFER_RESOLVE_TYPE)
{
    return RETVAL_SUCCESS;
}

void CGen4ClearProcessor::DepthBufferResolveRequired(unsigned int, DEPTH_BUFFER_RESOLVE_TYPE) {}

// Reports success without reading or writing either resource; the parameters are unnamed because
// none is used.
RETVAL CGen4ClearProcessor::MultisampleResolve(CSurface2DResource*, unsigned int, unsigned int,
                                               CSurface2DResource*, unsigned int, unsigned int,
                                               SURFACE_FORMAT)
{
    return RETVAL_SUCCESS;
}

RETVAL CGen4ClearProcessor::MultisampleDepthResolve(CSurface2DResource*, CSurface2DResource*,
                                                    SURFACE_FORMAT)
{
    return RETVAL_SUCCESS;
}
} // namespace GHAL3D
