// CSamplerState.cpp: construction, Create and Delete of the sampler object.
#include "GHAL3D/CSamplerState.h"

#include "GHAL3D/ObjectLifetime.h"

namespace GHAL3D
{
CSamplerState::CSamplerState(SAMPLER_STATE_TYPE type) : m_Type(type) {}

RETVAL CSamplerState::Create(SAMPLER_STATE_TYPE type, CSamplerState*& out)
{
    return AdoptCreated(new CSamplerState(type), out);
}

void CSamplerState::Delete(CSamplerState*& p)
{
    DeleteObject(p);
}
} // namespace GHAL3D
