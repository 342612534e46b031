// CTextureBlendState.h: GHAL3D::CTextureBlendState, a texture-blend state: an object the public
// state processor registers by handle and binds, with no content the hardware abstraction
// layer reads. Nothing in the driver creates one today.
#pragma once

#include "GHAL3D/ObjectLifetime.h"
#include "GHAL3D/RETVAL.h"
#include "GHAL3D/allocator"
#include "tSTD/CObject.h"

namespace GHAL3D
{
class CTextureBlendState : public tSTD::CObject<CAllocator>
{
public:
    // A new state holding the creator's reference; 8 with out null without memory.
    static RETVAL Create(CTextureBlendState*& out)
    {
        return AdoptCreated(new CTextureBlendState, out);
    }
    // Drops the caller's reference (destroying the state at the last) and nulls p.
    static void Delete(CTextureBlendState*& p) { DeleteObject(p); }

    CTextureBlendState() = default;
    ~CTextureBlendState() override = default;
};
} // namespace GHAL3D
