// CGen5_75ClearProcessor.cpp: construction and destruction of the family-7 clear processor,
// its state switches (clear state, fast depth clear, resolve draws), the depth clear through
// the hierarchical depth buffer and the three resolves with the pending-resolve bookkeeping of
// the HiZ and separate-stencil records.
//
// Flags of a depth buffer's HiZ record, by event:
//   - a depth clear covering the whole buffer: HiZ enabled set and the HiZ resolve no longer
//     pending, before it draws;
//   - a successful fast depth clear: the clear value and rectangle recorded, a depth-buffer
//     resolve pending, no HiZ resolve pending;
//   - a successful depth clear of the whole buffer that is not fast: neither resolve pending;
//   - DepthBufferResolveRequired: the resolve of its type pending;
//   - a successful resolve: that resolve no longer pending.
// Nothing here clears HiZ enabled. The separate-stencil record's enabled flag is set by a stencil
// clear of the whole buffer while HiZ is enabled and cleared by the separate-stencil resolve.
#include "GHAL3D/gen4/state/clear/CGen5_75ClearProcessor.h"

#include "GHAL3D/CContext.h"
#include "GHAL3D/GhalInterface.h"
#include "GHAL3D/api/CPrivateResource.h"
#include "GHAL3D/api/CPrivateStateProcessor.h"

namespace GHAL3D
{
namespace
{
// Workaround byte 21 bit 0: no depth clear is fast.
constexpr unsigned int kNoFastDepthClearByte = 21;
constexpr unsigned char kNoFastDepthClearMask = 0x01;
// The 16-bit depth format, whose fast clear needs a width that is a multiple of 16.
constexpr SURFACE_FORMAT kDepth16 = static_cast<SURFACE_FORMAT>(64);
constexpr unsigned int kDepth16FastClearWidthMultiple = 16;
constexpr PRIMITIVE_TOPOLOGY_TYPE kRectangleList = PRIMITIVE_TOPOLOGY_TYPE(20);
// Depth-test functions of the resolve draws.
constexpr RENDERSTATE_COMPARE_FUNCTION kCompareAlways = RENDERSTATE_COMPARE_FUNCTION(0);
constexpr RENDERSTATE_COMPARE_FUNCTION kCompareNever = RENDERSTATE_COMPARE_FUNCTION(1);
constexpr SRectangle<float> kNoRectangle = {0.0f, 0.0f, 0.0f, 0.0f};
constexpr SColor kWhite = {1.0f, 1.0f, 1.0f, 1.0f};

// The record exists and the rectangle reaches over its whole logical size.
bool Covers(const CPrivate2DResource* record, const SRectangle<float>& rect)
{
    return record != nullptr && rect.left <= 0.0f && rect.top <= 0.0f &&
           rect.right >= static_cast<float>(record->GetLogicalWidth()) &&
           rect.bottom >= static_cast<float>(record->GetLogicalHeight());
}

bool HizEnabled(const CPrivate2DResource* hiz)
{
    return hiz != nullptr && hiz->IsHizEnabled();
}

bool SeparateStencilEnabled(const CPrivate2DResource* separateStencil)
{
    return separateStencil != nullptr && separateStencil->IsSeparateStencilEnabled();
}

// A 16-bit depth view whose width is not a multiple of 16 is never cleared fast.
bool FastClearRefused(const CSurfaceState* state)
{
    const unsigned int type = static_cast<unsigned int>(state->GetSurfaceType());
    if (state->GetFormat() != kDepth16 || type < SURFACE_TYPE_1D || type > SURFACE_TYPE_CUBE)
    {
        return false;
    }
    return static_cast<const CSurface1DState*>(state)->GetWidth() %
               kDepth16FastClearWidthMultiple !=
           0;
}
} // namespace

CGen5_75ClearProcessor::CGen5_75ClearProcessor(CContext* context) : CGen4ClearProcessor(context) {}

CGen5_75ClearProcessor::~CGen5_75ClearProcessor()
{
    CPrivateStateProcessor* sp = StateProcessor();
    for (unsigned int& handle : m_StencilShaders)
    {
        if (sp != nullptr)
        {
            sp->DeletePixelShader(handle);
        }
        handle = 0;
    }
}

// ----- records -----

CPrivate2DResource* CGen5_75ClearProcessor::GetHiZBufferResource(unsigned int depthBuffer) const
{
    const CPrivateStateProcessor* sp = StateProcessor();
    return sp != nullptr ? sp->GetHiZBufferResource(depthBuffer) : nullptr;
}

CPrivate2DResource*
CGen5_75ClearProcessor::GetSeparateStencilBufferResource(unsigned int depthBuffer) const
{
    const CPrivateStateProcessor* sp = StateProcessor();
    return sp != nullptr ? sp->GetSeparateStencilBufferResource(depthBuffer) : nullptr;
}

// ----- state switches -----

bool CGen5_75ClearProcessor::IsSuperspanAligned(const SRectangle<float>& rect)
{
    return TruncatesToMultipleOfFour(rect.left) && TruncatesToMultipleOfFour(rect.right) &&
           TruncatesToMultipleOfFour(rect.top) && TruncatesToMultipleOfFour(rect.bottom);
}

void CGen5_75ClearProcessor::SetClearState(bool colour, bool fastClear, bool depth, bool stencil,
                                           unsigned int stencilValue, bool copyTwoElements,
                                           bool copyWithLayers, unsigned int surface, bool red,
                                           bool green, bool blue, bool alpha)
{
    // The Gen4 clear state makes the clear context current first.
    CGen4ClearProcessor::SetClearState(colour, fastClear, depth, stencil, stencilValue,
                                       copyTwoElements, copyWithLayers, surface, red, green, blue,
                                       alpha);
    // Every clear or copy starts with the fast depth clear off.
    SetDeviceSpecificClearState(false, kNoRectangle, false, 0.0f, 0);
}

void CGen5_75ClearProcessor::SetDeviceSpecificClearState(bool clearEnable,
                                                         const SRectangle<float>& rect,
                                                         bool setClearValue, float clearValue,
                                                         unsigned int depthBuffer)
{
    CPrivateStateProcessor* sp = StateProcessor();
    if (setClearValue)
    {
        sp->SetDepthBufferClearValue(clearValue, depthBuffer);
    }
    sp->SetDepthBufferClearEnable(clearEnable);
    sp->SetWindowerFastSuperspanCoverageEnable(clearEnable && IsSuperspanAligned(rect));
}

void CGen5_75ClearProcessor::SetDeviceSpecificDepthBufferResolveState(
    DEPTH_BUFFER_RESOLVE_TYPE type, const SRectangle<float>& rect)
{
    CPrivateStateProcessor* sp = StateProcessor();
    const bool resolve = type != kDepthBufferResolveNone;
    sp->SetDepthBufferResolveEnable(resolve);
    sp->SetDepthBufferResolveType(type);
    sp->SetWindowerFastSuperspanCoverageEnable(resolve && IsSuperspanAligned(rect));
}

void CGen5_75ClearProcessor::SetResolveState(DEPTH_BUFFER_RESOLVE_TYPE type)
{
    CPrivateStateProcessor* sp = StateProcessor();
    sp->SetSWStateContext(GetSWStateHandle(kResolveStateContext));
    sp->SetPrimitiveTopology(kRectangleList);
    sp->SetColorWriteEnable(false);
    sp->SetColorBufferState(0, 0);
    sp->SetDepthWriteEnable(true);
    sp->SetGlobalDepthOffsetEnable(false);
    sp->SetStencilWriteEnable(false);
    sp->SetStencilTestEnable(false);
    SetRectangleDrawState(sp);
    SetClearVertexElements(sp);
    sp->SetVertexBufferAccessMode(0, VERTEXBUFFER_ACCESS_MODE(0));
    sp->SetVertexBufferInstanceDataStepRate(0, 0);
    sp->SetDefaultColorInterpolationMode(SHADER_INTERPOLATION_MODE_CONSTANT);
    sp->SetPixelShader(0);
    if (type == kDepthBufferResolveDepth)
    {
        // The pending clear values are written where the test fails, that is everywhere.
        sp->SetDepthTestEnable(true);
        sp->SetDepthTestFunction(kCompareNever);
    }
    else if (type == kDepthBufferResolveHiZ)
    {
        sp->SetDepthTestEnable(false);
        sp->SetDepthTestFunction(kCompareAlways);
    }
}

// ----- pending resolves -----

void CGen5_75ClearProcessor::DepthBufferResolveRequired(unsigned int depthBuffer,
                                                        DEPTH_BUFFER_RESOLVE_TYPE type)
{
    CPrivate2DResource* hiz = GetHiZBufferResource(depthBuffer);
    if (!HizEnabled(hiz))
    {
        return;
    }
    if (type == kDepthBufferResolveDepth)
    {
        hiz->SetDepthBufferResolveRequired(true);
    }
    else if (type == kDepthBufferResolveHiZ)
    {
        hiz->SetHizBufferResolveRequired(true);
    }
}

// ----- the depth clear -----

RETVAL CGen5_75ClearProcessor::ClearDepthBuffer(unsigned int depthBuffer,
                                                const SRectangle<float>& rect, float depth,
                                                unsigned char stencil, bool clearDepth,
                                                bool clearStencil)
{
    // A handle without surface state has no format to test and nothing to draw into: refused
    // before any record or context changes.
    const CSurfaceState* state = LookupSurface(depthBuffer);
    if (state == nullptr)
    {
        return RETVAL_UNSUPPORTED;
    }
    SClearVertex vertices[kRectangleVertexCount];
    SetupClearVertices(rect, kWhite, depth, vertices);

    CPrivate2DResource* hiz = GetHiZBufferResource(depthBuffer);
    CPrivate2DResource* separateStencil = GetSeparateStencilBufferResource(depthBuffer);
    const bool hizCovers = Covers(hiz, rect);
    if (hizCovers && clearDepth)
    {
        hiz->SetHizEnabled(true);
        hiz->SetHizBufferResolveRequired(false);
    }
    if (Covers(separateStencil, rect) && HizEnabled(hiz) && clearStencil)
    {
        separateStencil->SetSeparateStencilEnabled(true);
    }
    bool fast = clearDepth && HizEnabled(hiz) &&
                !GhalWaBit(Context()->GlobalData(), kNoFastDepthClearByte, kNoFastDepthClearMask);
    if (clearStencil && !SeparateStencilEnabled(separateStencil))
    {
        fast = false;
    }
    if (FastClearRefused(state))
    {
        fast = false;
    }
    else if (fast && !hizCovers && hiz->IsDepthBufferResolveRequired() &&
             depth != hiz->GetLastClearValue())
    {
        // Only one clear value can be pending: a part cleared to another value first has the
        // pending clear written into the depth buffer.
        const RETVAL resolved = DepthBufferResolve(depthBuffer, kDepthBufferResolveDepth);
        if (!Succeeded(resolved))
        {
            return resolved;
        }
    }

    CPrivateStateProcessor* sp = StateProcessor();
    const unsigned int caller = sp->GetCurrentSWStateHandle();
    SetClearState(false, false, clearDepth, clearStencil, stencil, false, false, depthBuffer, true,
                  true, true, true);
    SetDeviceSpecificClearState(fast, rect, fast, depth, depthBuffer);
    const RETVAL result = ClearDepthBufferGS(depthBuffer, vertices, kRectangleVertexCount);
    if (!Succeeded(result))
    {
        sp->SetSWStateContext(caller);
        return result;
    }
    if (clearStencil && SeparateStencilEnabled(separateStencil))
    {
        separateStencil->SetLastClearValue(static_cast<float>(stencil));
    }
    if (clearDepth && fast)
    {
        hiz->SetLastClearValue(depth);
        hiz->SetLastClearRectangle(rect);
        hiz->SetDepthBufferResolveRequired(true);
        hiz->SetHizBufferResolveRequired(false);
    }
    else if (clearDepth && hizCovers)
    {
        hiz->SetDepthBufferResolveRequired(false);
        hiz->SetHizBufferResolveRequired(false);
    }
    // The caller's context draws on with the fast clear off and, after a depth clear, the
    // depth buffer's clear value set to the cleared depth.
    sp->SetSWStateContext(caller);
    SetDeviceSpecificClearState(false, kNoRectangle, clearDepth, depth, depthBuffer);
    return result;
}

// ----- resolves -----

RETVAL CGen5_75ClearProcessor::DepthBufferResolve(unsigned int depthBuffer,
                                                  DEPTH_BUFFER_RESOLVE_TYPE type)
{
    if (type > kDepthBufferResolveSeparateStencil)
    {
        return RETVAL_UNSUPPORTED;
    }
    if (type == kDepthBufferResolveSeparateStencil)
    {
        const RETVAL copied = StencilCopy(depthBuffer);
        CPrivate2DResource* separateStencil = GetSeparateStencilBufferResource(depthBuffer);
        if (Succeeded(copied) && separateStencil != nullptr)
        {
            separateStencil->SetSeparateStencilEnabled(false);
        }
        return copied;
    }
    CPrivate2DResource* hiz = GetHiZBufferResource(depthBuffer);
    if (type == kDepthBufferResolveNone || hiz == nullptr ||
        (type == kDepthBufferResolveDepth && !hiz->IsDepthBufferResolveRequired()) ||
        (type == kDepthBufferResolveHiZ && !hiz->IsHizBufferResolveRequired()))
    {
        return RETVAL_SUCCESS;
    }

    // The depth-buffer resolve covers the pending clear's rectangle, the HiZ resolve the whole
    // surface; both at the pending clear value.
    SRectangle<float> rect = kNoRectangle;
    RETVAL result = RETVAL_SUCCESS;
    bool draw = true;
    if (type == kDepthBufferResolveDepth)
    {
        hiz->GetLastClearRectangle(rect);
    }
    else
    {
        const RETVAL whole = GetWholeSurfaceSize(depthBuffer, rect);
        if (!Succeeded(whole))
        {
            result = (whole & ~RETVAL(RETVAL_SUCCESS)) | RETVAL_UNSUPPORTED;
            draw = false;
        }
    }
    SClearVertex vertices[kRectangleVertexCount];
    SetupClearVertices(rect, kWhite, hiz->GetLastClearValue(), vertices);
    CPrivateStateProcessor* sp = StateProcessor();
    const unsigned int caller = sp->GetCurrentSWStateHandle();

    SetResolveState(type);
    SetDeviceSpecificDepthBufferResolveState(type, rect);
    if (draw)
    {
        result = ClearDepthBufferGS(depthBuffer, vertices, kRectangleVertexCount);
    }
    SetDeviceSpecificDepthBufferResolveState(kDepthBufferResolveNone, rect);
    if (draw && Succeeded(result))
    {
        if (type == kDepthBufferResolveDepth)
        {
            hiz->SetDepthBufferResolveRequired(false);
        }
        else
        {
            hiz->SetHizBufferResolveRequired(false);
        }
    }
    sp->SetSWStateContext(caller);
    return result;
}
} // namespace GHAL3D
