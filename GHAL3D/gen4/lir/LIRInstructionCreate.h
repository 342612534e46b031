// LIRInstructionCreate.h: the two steps every LIR instruction factory shares: the check of the
// render-core families a class supports, and the completion of a Create whose Initialize takes
// the creator's arguments (the classes whose Initialize takes none use CompleteCreate); and
// the two together.
#pragma once

#include "G4HDL/Platform.h"

namespace GHAL3D
{
// Whether the render-core family (the third word) lies in first .. last.
inline bool IsCoreFamilyIn(PLATFORM platform, unsigned int first, unsigned int last)
{
    return platform.CoreFamily >= first && platform.CoreFamily <= last;
}

// Finishes the Create of an instruction: 8 for a failed allocation; otherwise the result of
// Initialize(arguments...), with `out` holding the object and its first reference while
// Initialize runs and afterwards only when bit 0 of the result is set (the object is released
// otherwise).
template <class T, class U, class... Arguments>
RETVAL CompleteInstructionCreate(U* object, T*& out, Arguments... arguments)
{
    out = nullptr;
    if (object == nullptr)
    {
        return 8;
    }
    out = object;
    object->Acquire();
    const RETVAL result = object->Initialize(arguments...);
    if ((result & 1) == 0)
    {
        out = nullptr;
        object->Release();
    }
    return result;
}

// The whole Create of a class that supports the families first .. last: 8 with `out` null for
// another family (nothing is allocated then); otherwise CompleteInstructionCreate of the
// object make() allocates, with the Initialize arguments.
template <class T, class Make, class... Arguments>
RETVAL CreateForFamilies(PLATFORM platform, unsigned int first, unsigned int last, T*& out,
                         Make make, Arguments... arguments)
{
    out = nullptr;
    if (!IsCoreFamilyIn(platform, first, last))
    {
        return 8;
    }
    return CompleteInstructionCreate(make(), out, arguments...);
}
} // namespace GHAL3D
