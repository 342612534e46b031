// CGen5_75StateProcessorVertexInput.cpp: the family-7 forms of the vertex-element destination
// and of the vertex-buffer length, whose element and buffer states differ from the other
// families' (no destination field; an end address and a null-buffer bit in place of the last
// valid vertex index).
#include "GHAL3D/CContext.h"
#include "GHAL3D/gen4/state/processor/CGen5_75StateProcessor.h"
#include "GHAL3D/gen4/state/processor/Gen4VertexInput.h"

namespace GHAL3D
{
bool CGen5_75StateProcessor::SetVertexElementDestination(unsigned int k,
                                                         G4HDL::GFX3DSTATE_VFCOMPONENT_CONTROL c0,
                                                         G4HDL::GFX3DSTATE_VFCOMPONENT_CONTROL c1,
                                                         G4HDL::GFX3DSTATE_VFCOMPONENT_CONTROL c2,
                                                         G4HDL::GFX3DSTATE_VFCOMPONENT_CONTROL c3,
                                                         unsigned int)
{
    uint32_t* dw = VertexElementDwords(k);
    if (dw == nullptr)
    {
        return false;
    }
    MarkVertexElementsIf(PutVertexElementComponentControls(dw, c0, c1, c2, c3));
    return true;
}

void CGen5_75StateProcessor::SetVertexBufferLength(unsigned int i, CVertexBufferState* state)
{
    SGen4StateProcessorContext* context = CurrentSWStateContext();
    const CContext* owner = Context();
    const unsigned int model =
        owner != nullptr ? static_cast<unsigned int>(owner->DriverModel()) : 0;
    if (context == nullptr || (model != 1 && model != 3) || i >= G4HDL::kVertexBufferImageCount)
    {
        return;
    }
    uint64_t length = 0;
    if (state != nullptr)
    {
        length = uint64_t(state->GetLength()) * state->GetWidth();
    }
    else if (const CBufferResource* resource = context->Public.vertexBuffers[i])
    {
        length = resource->GetSize();
    }
    uint32_t* dw = context->Hardware.VertexBuffers.Buffer[i].DW;
    const uint64_t start = kVertexBufferStartAddress.Get(dw);
    const uint64_t end = length != 0 ? start + length - 1 : start;
    kVertexBufferLimit.Put(dw, end > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(end));
    kVertexBufferNull.Put(dw, length == 0 ? 1u : 0u);
}
} // namespace GHAL3D
