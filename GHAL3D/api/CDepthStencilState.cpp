// CDepthStencilState.cpp: the depth-stencil template record, and Create and Delete of the
// depth-stencil object.
#include "GHAL3D/CDepthStencilState.h"

#include "GHAL3D/ObjectLifetime.h"

namespace GHAL3D
{
const SDepthStencilStateData g_cInitDepthStencilStateData = {};

RETVAL CDepthStencilState::Create(CDepthStencilState*& out)
{
    return AdoptCreated(new CDepthStencilState(), out);
}

void CDepthStencilState::Delete(CDepthStencilState*& p)
{
    DeleteObject(p);
}
} // namespace GHAL3D
