// CGen4PrimitiveProcessor.cpp: the Gen4 primitive processor's prepared image and its access
// type.
#include "GHAL3D/gen4/state/CGen4PrimitiveProcessor.h"

#include "G4HDL/S3DStateContextTemplates.h"

namespace GHAL3D
{
namespace
{
// The general primitive template with the Gen4 header and no vertices yet: a draw sets its
// vertex count before it is sent.
G4HDL::S3DPrimitive InitialPrimitive()
{
    G4HDL::S3DPrimitive image = G4HDL::g_cInit3DPrimitive;
    image.DW[0] = G4HDL::g_cInit3DPrimitiveDW0Gen4_0;
    image.DW[1] = 0;
    return image;
}
} // namespace

CGen4PrimitiveProcessor::CGen4PrimitiveProcessor(CContext* context)
    : CPrimitiveProcessorTemplate<G4HDL::S3DPrimitive>(context, InitialPrimitive())
{
}

void CGen4PrimitiveProcessor::SetAccessType(PRIMITIVE_ACCESS_TYPE type)
{
    switch (type)
    {
    case PRIMITIVE_ACCESS_SEQUENTIAL:
        m_Primitive.DW[0] &= ~kRandomAccessBit;
        break;
    case PRIMITIVE_ACCESS_RANDOM:
        m_Primitive.DW[0] |= kRandomAccessBit;
        break;
    default:
        break;
    }
}
} // namespace GHAL3D
