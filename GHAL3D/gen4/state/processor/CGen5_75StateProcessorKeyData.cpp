// CGen5_75StateProcessorKeyData.cpp: the geometry-shader and clipper key dwords of family 7,
// whose descriptors hold five-bit thread counts (DW4 29:25) and, for the geometry shader, a
// rendering enable (DW4 bit 8) that pipeline state fills in.
#include "GHAL3D/gen4/state/processor/CGen5_75StateProcessor.h"
#include "GHAL3D/gen4/state/processor/Gen4UnitStateEncoding.h"

namespace GHAL3D
{
unsigned int CGen5_75StateProcessor::GetGeometryShaderStateDescriptorData(unsigned int index) const
{
    const G4HDL::S3DStateContext* hw = CurrentHardwareImages();
    return hw != nullptr
               ? UnitDescriptorKeyDword(
                     hw->GeometryShaderUnit.DW, 7, index,
                     kUnitDescriptorURBFields | BitFieldMask(29, 25) | BitFieldMask(8, 8), 0)
               : 0;
}

unsigned int CGen5_75StateProcessor::GetClipperStateDescriptorData(unsigned int index) const
{
    const G4HDL::S3DStateContext* hw = CurrentHardwareImages();
    return hw != nullptr ? UnitDescriptorKeyDword(hw->ClipperUnit.DW, 11, index,
                                                  kUnitDescriptorURBFields | BitFieldMask(29, 25) |
                                                      BitFieldMask(10, 9),
                                                  BitFieldMask(15, 13))
                         : 0;
}
} // namespace GHAL3D
