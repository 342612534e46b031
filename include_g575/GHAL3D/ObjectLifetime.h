// ObjectLifetime.h: the two halves of the object convention of the hardware abstraction layer.
//
// A class's static Create allocates the object with the class's non-throwing new (null when
// memory is exhausted) and hands it to CompleteCreate, which takes the creator's first
// reference and runs the virtual Initialize; on failure the object is released again and the
// caller's pointer stays null. A class's static Delete hands its pointer to DeleteObject,
// which drops that reference and nulls the pointer.
#pragma once

#include "G4HDL/Platform.h"

namespace GHAL3D
{
// Finishes a Create: 8 for a failed allocation; otherwise Initialize's result, with `out`
// set only when bit 0 of it is set.
template <class T, class U> RETVAL CompleteCreate(U* object, T*& out)
{
    out = nullptr;
    if (object == nullptr)
    {
        return 8;
    }
    object->Acquire();
    const RETVAL result = object->Initialize();
    if ((result & 1) == 0)
    {
        object->Release();
        return result;
    }
    out = object;
    return result;
}

// Drops the owner's reference (the object is destroyed when it was the last) and nulls the
// pointer; nothing for null.
template <class T> void DeleteObject(T*& object)
{
    if (object != nullptr)
    {
        object->Release();
    }
    object = nullptr;
}
} // namespace GHAL3D
