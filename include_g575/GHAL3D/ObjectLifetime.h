// ObjectLifetime.h: the two halves of the object convention of the hardware abstraction layer.
//
// A class's static Create allocates the object with the class's non-throwing new (null when
// memory is exhausted) and hands it to CompleteCreate, which stores it in the caller's
// pointer, takes the creator's first reference and runs the virtual Initialize; on failure the
// pointer is nulled and the object released again. Because the object is in place before
// Initialize runs, an object created into a field of its owner is already visible through the
// owner while it initializes. A class whose Create does not run Initialize hands its object to
// AdoptCreated instead. A class's static Delete hands its pointer to DeleteObject,
// which drops that reference and nulls the pointer.
#pragma once

#include "G4HDL/Platform.h"

namespace GHAL3D
{
// Finishes a Create: 8 for a failed allocation; otherwise Initialize's result, with `out`
// holding the object while Initialize runs and afterwards only when bit 0 of it is set. With
// Finalized (a class whose Finalize undoes a failed Initialize) a failed object is finalised,
// while `out` still holds it, before its reference is dropped.
template <bool Finalized = false, class T, class U> RETVAL CompleteCreate(U* object, T*& out)
{
    out = nullptr;
    if (object == nullptr)
    {
        return 8;
    }
    out = object;
    object->Acquire();
    const RETVAL result = object->Initialize();
    if ((result & 1) == 0)
    {
        if constexpr (Finalized)
        {
            object->Finalize();
        }
        out = nullptr;
        object->Release();
    }
    return result;
}

// Finishes a Create of a class whose Create does not run Initialize (the blend, depth-stencil,
// raster and sampler states): 8 for a failed allocation; otherwise `out` holds the object with
// the creator's first reference and the result is 1.
template <class T, class U> RETVAL AdoptCreated(U* object, T*& out)
{
    out = object;
    if (object == nullptr)
    {
        return 8;
    }
    object->Acquire();
    return 1;
}

// Puts the object in the slot with a reference of its own and drops the reference the slot
// held (destroying that object at its last); the new reference is taken first. Nothing when
// the slot already holds the object. Returns whether the slot changed.
template <class T, class U> bool MoveReference(T*& slot, U* object)
{
    if (slot == object)
    {
        return false;
    }
    if (object != nullptr)
    {
        object->Acquire();
    }
    T* old = slot;
    slot = object;
    if (old != nullptr)
    {
        old->Release();
    }
    return true;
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
