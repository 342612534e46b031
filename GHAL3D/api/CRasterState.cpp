// CRasterState.cpp: Create and Delete of the raster object.
#include "GHAL3D/CRasterState.h"

#include "GHAL3D/ObjectLifetime.h"

namespace GHAL3D
{
RETVAL CRasterState::Create(CRasterState*& out)
{
    return AdoptCreated(new CRasterState(), out);
}

void CRasterState::Delete(CRasterState*& p)
{
    DeleteObject(p);
}
} // namespace GHAL3D
