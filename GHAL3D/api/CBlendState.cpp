// CBlendState.cpp: the default blend record, and Create and Delete of the blend object.
#include "GHAL3D/CBlendState.h"

#include <cstring>

#include "GHAL3D/ObjectLifetime.h"

namespace GHAL3D
{
// Builds a blend object whose record starts from defaults: every render target gets factor one for
// source and destination, the add function, an alpha test that always passes and all write
// channels enabled, and the constructor applies them so that a new object is usable as it stands.
void CBlendState::InitBlendStateData(SBlendStateStateData& data)
{
    // Clears every field first, so a field the loop does not name starts as zero instead of
    // holding whatever the caller's memory contained.
    std::memset(&data, 0, sizeof(data));
    for (unsigned int rt = 0; rt < kRenderTargetCount; ++rt)
    {
        data.destBlend[rt] = RENDERSTATE_BLEND_FACTOR_ONE;
        data.srcBlend[rt] = RENDERSTATE_BLEND_FACTOR_ONE;
        data.destBlendAlpha[rt] = RENDERSTATE_BLEND_FACTOR_ONE;
        data.srcBlendAlpha[rt] = RENDERSTATE_BLEND_FACTOR_ONE;
        data.blendOp[rt] = RENDERSTATE_BLEND_FUNCTION_ADD;
        data.blendOpAlpha[rt] = RENDERSTATE_BLEND_FUNCTION_ADD;
        data.colorClampRange[rt] = static_cast<RENDERSTATE_COLOR_CLAMP_RANGE>(0);
        data.alphaTestFunction[rt] = RENDERSTATE_COMPARE_FUNCTION_ALWAYS;
        data.logicOpFunction[rt] = RENDERSTATE_LOGICOPFUNCTION_CLEAR;
        for (unsigned int channel = 0; channel < kBlendWriteChannelCount; ++channel)
        {
            data.renderTargetWriteEnable[rt][channel] = true;
        }
    }
}

CBlendState::CBlendState()
{
    InitBlendStateData(m_Data);
}

RETVAL CBlendState::Create(CBlendState*& out)
{
    return AdoptCreated(new CBlendState(), out);
}

void CBlendState::Delete(CBlendState*& p)
{
    DeleteObject(p);
}
} // namespace GHAL3D
