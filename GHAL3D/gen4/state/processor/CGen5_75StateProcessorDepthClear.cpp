// CGen5_75StateProcessorDepthClear.cpp: the family-7 depth-buffer clears and resolves: the
// fast-clear switches and clear value, the resolve kind a depth surface needs, whether a depth
// surface uses its hierarchical-depth (HiZ) or separate-stencil record, and the release of
// those records with the HiZ ownership tables of the surface resources.
#include <cmath>

#include "GHAL3D/CSurfaceState.h"
#include "GHAL3D/SHiZStencilResourceData.h"
#include "GHAL3D/gen4/state/processor/CGen5_75StateProcessor.h"
#include "GHAL3D/gen4/state/processor/Gen4StateFields.h"
#include "GHAL3D/gen4/state/processor/Gen5_75DepthBufferFields.h"
#include "tSTD/Numeric.h"

namespace GHAL3D
{
namespace
{
// Clear parameters DW0: the clear value is valid.
constexpr uint32_t kClearValueValid = 1u << 15;
constexpr uint32_t kNoOwner = SHiZStencilResourceData::kNoDepthBuffer;

// A depth value in a unorm format of `maximum`: clamped to [0, 1] (infinities included), x
// maximum + 0.5, truncated, at most maximum; NaN gives 0.
uint32_t UnormDepth(float depth, double maximum)
{
    if (std::isnan(depth))
    {
        return 0;
    }
    const double clamped = depth < 0.0f ? 0.0 : depth > 1.0f ? 1.0 : double(depth);
    const double scaled = clamped * maximum + 0.5;
    return scaled >= maximum ? static_cast<uint32_t>(maximum) : static_cast<uint32_t>(scaled);
}

// The clear value of a depth format: the float itself, a 16- or 24-bit unorm, 0 otherwise.
uint32_t ClearValueOf(unsigned int format, float depth)
{
    switch (format)
    {
    case 27:
    case 34:
    case 35:
    case 36:
        return tSTD::FloatBits(depth);
    case 64:
        return UnormDepth(depth, 65535.0);
    case 37:
    case 38:
    case 39:
        return UnormDepth(depth, 16777215.0);
    default:
        return 0;
    }
}

// Frees the rows and the table and clears the resource's pointer to it.
void FreeOwnershipTable(CSurfaceResource* resource)
{
    SHiZStencilResourceData* table = resource->GetHizStencilResourceData();
    if (table == nullptr)
    {
        return;
    }
    const CSurface1DResource* levels = static_cast<const CSurface1DResource*>(resource);
    if (table->levelLayers != nullptr)
    {
        for (unsigned int level = 0; level < levels->GetLODs(); ++level)
        {
            CAllocator::Free(table->levelLayers[level]);
        }
        CAllocator::Free(table->levelLayers);
    }
    CAllocator::Free(table);
    resource->SetHizStencilResourceData(nullptr);
}

bool IsOwnerless(const SHiZStencilResourceData& table, const CSurface1DResource& resource)
{
    if (table.levelLayers == nullptr)
    {
        return true;
    }
    for (unsigned int level = 0; level < resource.GetLODs(); ++level)
    {
        const uint32_t* row = table.levelLayers[level];
        for (unsigned int layer = 0; row != nullptr && layer < resource.GetArrayLevels(); ++layer)
        {
            if (row[layer] != kNoOwner)
            {
                return false;
            }
        }
    }
    return true;
}

// Whether a surface state is a 1D, 2D, 3D or cube view (with levels and array levels).
bool HasLevels(const CSurfaceState* surface)
{
    const unsigned int kind = static_cast<unsigned int>(surface->GetSurfaceType());
    return kind >= 1 && kind <= 4;
}
} // namespace

// ----- clears -----

void CGen5_75StateProcessor::SetDepthFastCleared(bool cleared)
{
    SGen4StateProcessorContext* context = m_pGen4Context;
    if (context == nullptr)
    {
        return;
    }
    uint32_t& value = context->Hardware.LoadRegisterImmediate[kDepthClearRegisterLoad].DW[2];
    const uint32_t wanted = cleared ? kRegisterBit2Clear : kRegisterBit2Set;
    if (value != wanted)
    {
        value = wanted;
        context->SetDirectStateDirty(DIRECT_STATE_DIRTY_DEPTH_CLEAR);
    }
}

void CGen5_75StateProcessor::SetDepthBufferClearEnable(bool enable)
{
    SGen4StateProcessorContext* context = m_pGen4Context;
    if (context == nullptr)
    {
        return;
    }
    if (UpdateBitField(context->Hardware.WindowerUnit.DW[5], kWindowerDepthClearBit,
                       kWindowerDepthClearBit, enable ? 1 : 0))
    {
        context->SetIndirectStateDirty(INDIRECT_STATE_DIRTY_WINDOWER);
        if (enable)
        {
            context->Gen4.PipelinedDepthCacheFlushEnable = 1;
        }
    }
    SetDepthFastCleared(enable);
}

void CGen5_75StateProcessor::SetDepthBufferClearValue(float depth, unsigned int handle)
{
    SGen4StateProcessorContext* context = m_pGen4Context;
    const CSurfaceState* surface = handle != kRefusedHandle ? GetSurfaceState(handle) : nullptr;
    if (context == nullptr || surface == nullptr)
    {
        return;
    }
    uint32_t* dw = context->Hardware.ClearParams.DW;
    dw[0] |= kClearValueValid;
    dw[1] = ClearValueOf(static_cast<unsigned int>(surface->GetFormat()), depth);
    context->SetDirectStateDirty(DIRECT_STATE_DIRTY_DEPTH_CLEAR_PARAMETERS);
}

// ----- resolves -----

void CGen5_75StateProcessor::SetDepthBufferResolveEnable(bool enable)
{
    SGen4StateProcessorContext* context = m_pGen4Context;
    if (context != nullptr && UpdateStoredFlag(context->Tail.DepthBufferResolveEnable, enable))
    {
        context->SetIndirectStateDirty(INDIRECT_STATE_DIRTY_WINDOWER);
        context->SetIndirectStateDirty(INDIRECT_STATE_DIRTY_COLOR_CALCULATOR);
        context->SetGen4Dirty(GEN4_DIRTY_DEPTH_WRITE_ENABLE);
    }
}

void CGen5_75StateProcessor::SetDepthBufferResolveType(DEPTH_BUFFER_RESOLVE_TYPE type)
{
    SGen4StateProcessorContext* context = m_pGen4Context;
    if (context != nullptr && context->Tail.DepthBufferResolveType != uint32_t(type))
    {
        context->Tail.DepthBufferResolveType = type;
        context->SetIndirectStateDirty(INDIRECT_STATE_DIRTY_WINDOWER);
    }
}

DEPTH_BUFFER_RESOLVE_TYPE CGen5_75StateProcessor::GetDepthBufferResolveType(unsigned int handle)
{
    const SGen4StateProcessorContext* context = m_pGen4Context;
    const CPrivate2DResource* hiz = GetHiZBufferResource(handle);
    const bool depthOrStencilUsed =
        context != nullptr &&
        (GetDepthBufferWriteEnable() || context->Gen4.DepthTestEnable != 0 ||
         GetStencilBufferWriteEnable() || context->Gen4.StencilTestEnable != 0);
    if (!depthOrStencilUsed || !IsHandleEnabled(handle) || hiz == nullptr)
    {
        return DEPTH_BUFFER_RESOLVE_TYPE(0);
    }
    bool hizOn = context->Gen4.EarlyDepthTestEnable != 0 && GetSurfaceState(handle) != nullptr;
    if (hizOn)
    {
        hizOn = hiz->IsHizEnabled();
    }
    const CPrivate2DResource* stencil = GetSeparateStencilBufferResource(handle);
    if (stencil != nullptr && stencil->IsSeparateStencilEnabled() && !hizOn)
    {
        return DEPTH_BUFFER_RESOLVE_TYPE(3);
    }
    if (hiz->IsDepthBufferResolveRequired() && !hizOn)
    {
        return DEPTH_BUFFER_RESOLVE_TYPE(1);
    }
    if (!hiz->IsHizBufferResolveRequired())
    {
        return DEPTH_BUFFER_RESOLVE_TYPE(0);
    }
    return DEPTH_BUFFER_RESOLVE_TYPE(hizOn ? 2 : 0);
}

bool CGen5_75StateProcessor::IsHizEnabled(unsigned int handle) const
{
    const SGen4StateProcessorContext* context = m_pGen4Context;
    if (context == nullptr || !IsHandleEnabled(handle) || GetSurfaceState(handle) == nullptr ||
        context->Gen4.EarlyDepthTestEnable == 0)
    {
        return false;
    }
    const CPrivate2DResource* hiz = GetHiZBufferResource(handle);
    return hiz == nullptr || hiz->IsHizEnabled();
}

bool CGen5_75StateProcessor::IsSeparateStencilEnabled(unsigned int handle) const
{
    const CSurfaceState* surface = IsHandleEnabled(handle) ? GetSurfaceState(handle) : nullptr;
    if (surface == nullptr || !HasSeparableStencil(surface->GetFormat()))
    {
        return false;
    }
    const CPrivate2DResource* stencil = GetSeparateStencilBufferResource(handle);
    if (stencil != nullptr && !stencil->IsSeparateStencilEnabled())
    {
        return false;
    }
    const CResource* resource = surface->GetResource();
    return resource != nullptr && (resource->GetBinding() & kShaderBindings) == 0;
}

// ----- the records -----

void CGen5_75StateProcessor::AdoptHiZBufferResource(unsigned int handle,
                                                    CPrivate2DResource* resource)
{
    if (handle != 0 && handle < m_HiZBufferResources.GetSize() &&
        m_HiZBufferResources.GetElement(handle) == nullptr)
    {
        m_HiZBufferResources.SetElement(handle, resource);
    }
}

void CGen5_75StateProcessor::AdoptSeparateStencilBufferResource(unsigned int handle,
                                                                CPrivate2DResource* resource)
{
    if (handle != 0 && handle < m_SeparateStencilBufferResources.GetSize() &&
        m_SeparateStencilBufferResources.GetElement(handle) == nullptr)
    {
        m_SeparateStencilBufferResources.SetElement(handle, resource);
    }
}

void CGen5_75StateProcessor::DeleteHiZBufferResource(unsigned int handle)
{
    CPrivate2DResource* hiz = handle != 0 ? GetHiZBufferResource(handle) : nullptr;
    if (hiz == nullptr)
    {
        return;
    }
    const CSurfaceState* surface = GetSurfaceState(handle);
    CSurfaceResource* resource = surface != nullptr ? surface->GetResource() : nullptr;
    SHiZStencilResourceData* table =
        resource != nullptr ? resource->GetHizStencilResourceData() : nullptr;
    if (table != nullptr && HasLevels(surface))
    {
        const CSurface1DState* view = static_cast<const CSurface1DState*>(surface);
        const CSurface1DResource* levels = static_cast<const CSurface1DResource*>(resource);
        const unsigned int level = view->GetMinLOD();
        uint32_t* row = table->levelLayers != nullptr && level < levels->GetLODs()
                            ? table->levelLayers[level]
                            : nullptr;
        for (unsigned int layer = view->GetMinArrayLevel();
             row != nullptr && layer <= view->GetMaxArrayLevel() &&
             layer < levels->GetArrayLevels();
             ++layer)
        {
            row[layer] = kNoOwner;
        }
        if (IsOwnerless(*table, *levels))
        {
            FreeOwnershipTable(resource);
        }
    }
    m_HiZBufferResources.SetElement(handle, nullptr);
    CPrivate2DResource::Delete(hiz);
}

void CGen5_75StateProcessor::DeleteSeparateStencilBufferResource(unsigned int handle)
{
    CPrivate2DResource* stencil = handle != 0 ? GetSeparateStencilBufferResource(handle) : nullptr;
    if (stencil != nullptr)
    {
        m_SeparateStencilBufferResources.SetElement(handle, nullptr);
        CPrivate2DResource::Delete(stencil);
    }
}

void CGen5_75StateProcessor::DeleteSurfaceState(unsigned int handle)
{
    DeleteHiZBufferResource(handle);
    DeleteSeparateStencilBufferResource(handle);
    CGen5StateProcessor::DeleteSurfaceState(handle);
}

void CGen5_75StateProcessor::DeleteHiZBufferResourceArray()
{
    for (unsigned int handle = 0; handle < m_HiZBufferResources.GetSize(); ++handle)
    {
        CPrivate2DResource* hiz = m_HiZBufferResources.GetElement(handle);
        if (hiz == nullptr)
        {
            continue;
        }
        const CSurfaceState* surface = GetSurfaceState(handle);
        CSurfaceResource* resource = surface != nullptr ? surface->GetResource() : nullptr;
        if (resource != nullptr && HasLevels(surface))
        {
            FreeOwnershipTable(resource);
        }
        m_HiZBufferResources.SetElement(handle, nullptr);
        CPrivate2DResource::Delete(hiz);
    }
}

void CGen5_75StateProcessor::DeleteSeparateStencilBufferResourceArray()
{
    for (unsigned int handle = 0; handle < m_SeparateStencilBufferResources.GetSize(); ++handle)
    {
        if (CPrivate2DResource* stencil = m_SeparateStencilBufferResources.GetElement(handle))
        {
            m_SeparateStencilBufferResources.SetElement(handle, nullptr);
            CPrivate2DResource::Delete(stencil);
        }
    }
}
} // namespace GHAL3D
