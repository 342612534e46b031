// CGen4_5StateProcessorUnitDescriptors.cpp: the descriptor fields families 4, 6 and 7 have and
// family 3 lacks: the geometry shader's stream-vertex-buffer-index payload bit, and the windower
// key data of families 4 and 6.
#include "GHAL3D/gen4/state/processor/CGen4_5StateProcessor.h"
#include "GHAL3D/gen4/state/processor/Gen4UnitStateEncoding.h"

namespace GHAL3D
{
void CGen4_5StateProcessor::SetGeometryShaderSVBIPayloadEnable(bool enable)
{
    if (G4HDL::S3DStateContext* hw = CurrentHardwareImages())
    {
        uint32_t& dw = hw->GeometryShaderUnit.DW[6];
        dw = WithBitField(dw, 28, 28, enable ? 1u : 0u);
    }
}

unsigned int CGen4_5StateProcessor::GetWindowerStateDescriptorData(unsigned int index) const
{
    const G4HDL::S3DStateContext* hw = CurrentHardwareImages();
    return hw != nullptr
               ? UnitDescriptorKeyDword(hw->WindowerUnit.DW, 8, index, ~BitFieldMask(1, 1),
                                        kWindowerDescriptorDW5KeyCleared)
               : 0;
}
} // namespace GHAL3D
