// LIRInstructionCreate.h: the two steps every LIR instruction factory shares: the check of the
// render-core families a class supports, and the completion of a Create whose Initialize takes
// the creator's arguments (the classes whose Initialize takes none use CompleteCreate); and
// the two together. Also the step the passes share when they make a definition of their own
// (an init, a phi): naming its destination and handing it to the function's list.
#pragma once

#include "G4HDL/Platform.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRInstruction.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRInstructionList.h"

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

// Names r the destination of a definition just made, of one register (register destination 0)
// or one flag (flag destination 0), and appends it to the list, which owns it from then on
// (and releases it when it cannot be appended): the list's result.
inline RETVAL AppendDefinition(CGen4LIRInstructionList& list, CGen4LIRInstruction* definition,
                               bool flag, unsigned int r)
{
    if (flag)
    {
        definition->SetFlagDestination(0, r);
    }
    else
    {
        definition->SetRegDestination(0, 0, r);
    }
    return list.AddInstruction(definition);
}
} // namespace GHAL3D
