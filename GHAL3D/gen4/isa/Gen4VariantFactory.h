// Gen4VariantFactory.h: the family choice shared by the EU encoders and the decoder.
//
// Their Gen4_0 variant serves core families 3, 4 and 6 and their Gen5_75 variant family 7;
// any other family is unsupported (10).
#pragma once

#include "G4HDL/Platform.h"
#include "GHAL3D/ObjectLifetime.h"

namespace GHAL3D
{
template <class Gen4_0, class Gen5_75, class Base>
RETVAL CreateGen4Variant(PLATFORM platform, Base*& out)
{
    out = nullptr;
    switch (platform.CoreFamily)
    {
    case 3:
    case 4:
    case 6:
        return CompleteCreate(static_cast<Base*>(new Gen4_0()), out);
    case 7:
        return CompleteCreate(static_cast<Base*>(new Gen5_75()), out);
    default:
        return 10;
    }
}
} // namespace GHAL3D
