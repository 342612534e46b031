// CGen4PrivateStateProcessorDepthBuffer.cpp: the depth-buffer image derived from the bound
// depth surface (or, without one, sized after the first bound colour surface), the depth and
// stencil write-enable queries, the statistics enables of the units and the general form of
// the stream-output limits.
#include <cstring>

#include "GHAL3D/gen4/state/processor/CGen4PrivateStateProcessor.h"
#include "GHAL3D/gen4/state/processor/Gen4ConversionTables.h"
#include "GHAL3D/gen4/state/processor/Gen4StateFields.h"
#include "GHAL3D/gen4/state/processor/Gen4UnitStateEncoding.h"

namespace GHAL3D
{
namespace
{
// The hardware depth format of an API surface format; false for a format without one.
bool ConvertDepthFormat(uint32_t format, uint32_t& code)
{
    switch (format)
    {
    case 27:
        code = 1; // 32-bit float
        return true;
    case 34:
    case 35:
    case 36:
        code = 0; // 32-bit float depth and 8-bit stencil in a 64-bit texel
        return true;
    case 37:
    case 38:
    case 39:
        code = 2; // 24-bit unsigned normalised depth with 8-bit stencil
        return true;
    case 64:
        code = 5; // 16-bit unsigned normalised
        return true;
    default:
        return false;
    }
}

// What the depth-buffer image takes of a surface: width, height (1 for a one-dimensional
// surface), first and last level of detail, first and last array level.
struct SDepthBufferLayout
{
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t firstMip = 0;
    uint32_t lastMip = 0;
    uint32_t arrayStart = 0;
    uint32_t arrayEnd = 0;
};

// The layout of a surface of the 1D, 2D, 3D or cube kinds; false for none and for a buffer.
bool ReadLayout(const CSurfaceState* surface, SDepthBufferLayout& layout)
{
    const CSurface1DState* view = dynamic_cast<const CSurface1DState*>(surface);
    if (view == nullptr)
    {
        return false;
    }
    const CSurface2DState* plane = dynamic_cast<const CSurface2DState*>(surface);
    layout.width = view->GetWidth();
    layout.height = plane != nullptr ? plane->GetHeight() : 1;
    layout.firstMip = view->GetMinLOD();
    layout.lastMip = view->GetMaxLOD();
    layout.arrayStart = view->GetMinArrayLevel();
    layout.arrayEnd = view->GetMaxArrayLevel();
    return true;
}

// Width and height minus one (16-bit values) and the level of detail into DW3.
void WriteExtent(uint32_t* dw, uint32_t width, uint32_t height, uint32_t level)
{
    dw[3] = WithBitField(dw[3], 31, 19, (height - 1) & 0xFFFFu);
    dw[3] = WithBitField(dw[3], 18, 6, (width - 1) & 0xFFFFu);
    dw[3] = WithBitField(dw[3], 5, 2, level % 16);
}

} // namespace

RETVAL CGen4PrivateStateProcessor::SetDepthBufferState()
{
    SGen4StateProcessorContext* context = CurrentSWStateContext();
    if (context == nullptr)
    {
        return RETVAL_SUCCESS;
    }
    uint32_t* dw = context->Hardware.DepthBuffer.DW;
    const unsigned int depthHandle = context->Public.depthBuffer;
    if (!IsHandleEnabled(depthHandle))
    {
        if (const SGen4StateProcessorContext* defaults = DefaultSWStateContext())
        {
            std::memcpy(dw, defaults->Hardware.DepthBuffer.DW,
                        sizeof(context->Hardware.DepthBuffer));
        }
        unsigned int colorHandle = 0;
        for (unsigned int i = 0; i < kColorBufferCount && colorHandle == 0; ++i)
        {
            colorHandle = context->Public.colorBuffers[i];
        }
        SDepthBufferLayout layout;
        if (colorHandle != kRefusedHandle && ReadLayout(GetSurfaceState(colorHandle), layout))
        {
            WriteExtent(dw, layout.width, layout.height, layout.lastMip - layout.firstMip);
            dw[4] = WithBitField(dw[4], 31, 21, layout.arrayEnd - layout.arrayStart);
            dw[4] = WithBitField(dw[4], 20, 10, layout.arrayStart % 512);
            dw[3] = WithBitField(dw[3], 1, 1, 0);
        }
        dw[5] = 0;
        context->SetDirectStateDirty(DIRECT_STATE_DIRTY_DEPTH_BUFFER);
        return RETVAL_SUCCESS;
    }

    const CSurfaceState* surface = GetSurfaceState(depthHandle);
    if (surface == nullptr)
    {
        return RETVAL_SUCCESS;
    }
    RETVAL result = RETVAL_SUCCESS;
    dw[2] = 0;
    dw[1] &= ~(BitFieldMask(15, 0) | BitFieldMask(16, 16) | BitFieldMask(27, 26));
    dw[3] = WithBitField(dw[3], 1, 1, 0);
    uint32_t format = 0;
    if (ConvertDepthFormat(surface->GetFormat(), format))
    {
        dw[1] = WithBitField(dw[1], 20, 18, format);
    }
    else
    {
        result = RETVAL_UNSUPPORTED;
    }
    const uint32_t type = surface->GetSurfaceType();
    if (type < kConvertSurfaceTypeRows)
    {
        dw[1] = WithBitField(dw[1], 31, 29, g_cConvertSurfaceType[type]);
    }
    SDepthBufferLayout layout;
    const bool laidOut = ReadLayout(surface, layout);
    switch (laidOut ? type : SURFACE_TYPE_NONE)
    {
    case SURFACE_TYPE_1D:
    case SURFACE_TYPE_2D:
    case SURFACE_TYPE_3D:
    {
        // A one-dimensional surface has a height field of 0 (its layout reads height 1).
        WriteExtent(dw, layout.width, layout.height, layout.firstMip);
        const uint32_t extent = layout.arrayEnd - layout.arrayStart;
        dw[4] = WithBitField(dw[4], 31, 21, extent);
        dw[4] = WithBitField(dw[4], 20, 10, layout.arrayStart);
        dw[4] = WithBitField(dw[4], 9, 1, extent);
        break;
    }
    case SURFACE_TYPE_CUBE:
        WriteExtent(dw, layout.width, layout.height, layout.firstMip);
        dw[4] = WithBitField(dw[4], 31, 21, 0);
        break;
    default:
        context->SetDirectStateDirty(DIRECT_STATE_DIRTY_DEPTH_BUFFER);
        return RETVAL_UNSUPPORTED;
    }
    context->SetDirectStateDirty(DIRECT_STATE_DIRTY_DEPTH_BUFFER);
    return result;
}

bool CGen4PrivateStateProcessor::GetDepthBufferWriteEnable() const
{
    const SGen4StateProcessorContext* context = CurrentSWStateContext();
    return context != nullptr && context->Gen4.DepthWriteEnable != 0;
}

bool CGen4PrivateStateProcessor::GetStencilBufferWriteEnable() const
{
    const SGen4StateProcessorContext* context = CurrentSWStateContext();
    return context != nullptr && context->Gen4.StencilWriteEnable != 0;
}

RETVAL CGen4PrivateStateProcessor::SetStatisticsState()
{
    return WriteStatisticsEnables(true);
}

RETVAL CGen4PrivateStateProcessor::WriteStatisticsEnables(bool clipperFollowsGeometry)
{
    SGen4StateProcessorContext* context = CurrentSWStateContext();
    if (context == nullptr)
    {
        return RETVAL_SUCCESS;
    }
    G4HDL::S3DStateContext& hw = context->Hardware;
    const bool enable = context->Gen4.StatisticsEnable != 0;
    const uint32_t mode = context->Gen4.StatisticsMode;
    const auto counted = [enable, mode](unsigned int bit)
    { return enable && (mode >> bit & 1u) != 0 ? 1u : 0u; };

    if (UpdateBitField(hw.VertexFetchStatistics.DW[0], 0, 0, counted(0)))
    {
        context->SetDirectStateDirty(DIRECT_STATE_DIRTY_VERTEX_FETCH_STATISTICS);
    }
    // Mode bit, record dword, bit, the record's indirect flag.
    const struct
    {
        unsigned int modeBit;
        uint32_t* dword;
        unsigned int bit;
        unsigned int dirty;
    } kTargets[] = {
        {1, &hw.VertexShaderUnit.DW[4], 10, INDIRECT_STATE_DIRTY_VERTEX_SHADER},
        {4, &hw.GeometryShaderUnit.DW[4], 10, INDIRECT_STATE_DIRTY_GEOMETRY_SHADER},
        {6, &hw.StripsFansUnit.DW[4], 10, INDIRECT_STATE_DIRTY_STRIPS_FANS},
        {6, &hw.ClipperUnit.DW[4], 10, INDIRECT_STATE_DIRTY_CLIPPER},
        {7, &hw.WindowerUnit.DW[4], 0, INDIRECT_STATE_DIRTY_WINDOWER},
        {8, &hw.ColorCalculatorUnit.DW[5], 15, INDIRECT_STATE_DIRTY_COLOR_CALCULATOR},
    };
    for (const auto& target : kTargets)
    {
        if (UpdateBitField(*target.dword, target.bit, target.bit, counted(target.modeBit)))
        {
            context->SetIndirectStateDirty(target.dirty);
        }
    }
    if (clipperFollowsGeometry && UpdateBitField(hw.ClipperUnit.DW[4], 9, 9, counted(4)))
    {
        context->SetIndirectStateDirty(INDIRECT_STATE_DIRTY_CLIPPER);
    }
    return RETVAL_SUCCESS;
}
} // namespace GHAL3D
