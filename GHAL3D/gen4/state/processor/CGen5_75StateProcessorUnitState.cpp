// CGen5_75StateProcessorUnitState.cpp: what family 7 does its own way in the URB fence and the
// unit records: the wider CS fence, the VS entry-count choices, the windower's four kernel
// slots, its resolve enables and its key data.
#include "GHAL3D/gen4/state/processor/CGen5_75StateProcessor.h"
#include "GHAL3D/gen4/state/processor/Gen4UnitStateEncoding.h"

namespace GHAL3D
{
namespace
{
constexpr unsigned int kCSFenceBits = 11;
// The windower key keeps these bits of DW4 and DW5; the cache entry fills the others.
constexpr uint32_t kWindowerKeyDW4Mask = 0x2;
constexpr uint32_t kWindowerKeyDW5Mask = 0x187FEF8;
} // namespace

RETVAL CGen5_75StateProcessor::SetURBFenceRegions(unsigned int cs, unsigned int vs, unsigned int gs,
                                                  unsigned int clip, unsigned int sf)
{
    return WriteURBFenceRegions(cs, vs, gs, clip, sf, kCSFenceBits);
}

void CGen5_75StateProcessor::SetVertexShaderURBEntryInfo(unsigned int entries, unsigned int size)
{
    CGen4PrivateStateProcessor::SetVertexShaderURBEntryInfo(
        SnapVertexShaderURBEntries(m_HwCaps, entries) / 4, size);
}

void CGen5_75StateProcessor::SetWindowerKernelPointer(unsigned int kernel, const void* offset)
{
    if (WriteWindowerKernelPointer(kernel, offset))
    {
        CurrentSWStateContext()->SetIndirectStateDirty(INDIRECT_STATE_DIRTY_WINDOWER);
    }
}

void CGen5_75StateProcessor::SetWindowerGRFRegisterCount(unsigned int kernel, unsigned int count)
{
    if (WriteWindowerGRFRegisterCount(kernel, count))
    {
        CurrentSWStateContext()->SetIndirectStateDirty(INDIRECT_STATE_DIRTY_WINDOWER);
    }
}

void CGen5_75StateProcessor::SetWindowerDepthBufferResolveEnable(bool enable)
{
    if (SGen4StateProcessorContext* context = CurrentSWStateContext())
    {
        uint32_t& dw = context->Hardware.WindowerUnit.DW[5];
        dw = WithBitField(dw, 8, 8, enable ? 1u : 0u);
        context->SetIndirectStateDirty(INDIRECT_STATE_DIRTY_WINDOWER);
    }
}

void CGen5_75StateProcessor::SetWindowerHierDepthBufferResolveEnable(bool enable)
{
    if (SGen4StateProcessorContext* context = CurrentSWStateContext())
    {
        uint32_t& dw = context->Hardware.WindowerUnit.DW[5];
        dw = WithBitField(dw, 9, 9, enable ? 1u : 0u);
        context->SetIndirectStateDirty(INDIRECT_STATE_DIRTY_WINDOWER);
    }
}

unsigned int CGen5_75StateProcessor::GetWindowerStateDescriptorData(unsigned int index) const
{
    const SGen4StateProcessorContext* context = CurrentSWStateContext();
    if (context == nullptr)
    {
        return 0;
    }
    return UnitStateKeyDword(context->Hardware.WindowerUnit.DW, index, kWindowerKeyDW4Mask,
                             kWindowerKeyDW5Mask);
}
} // namespace GHAL3D
