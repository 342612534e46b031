// CObject.h: tSTD::CObject, the reference-counted base of the containers and of nearly every
// GHAL3D class, and the deletion helpers SafeDelete and SafeDeleteArray.
//
// An object starts with count 0; its creator takes the first reference and the release that
// brings the count back to 0 deletes it through its virtual deleting destructor, so the
// memory goes back through the class's own allocator. Counts are not atomic: objects are not
// shared between threads without the caller's own lock.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tSTD
{
template <class Allocator> class CObject
{
public:
    CObject() = default;
    CObject(const CObject&) : m_refCount(0) {}
    CObject& operator=(const CObject&) { return *this; }
    virtual ~CObject() = default;

    uint64_t Acquire() { return ++m_refCount; }

    // Returns the count after the release, read before a deletion.
    uint64_t Release()
    {
        const uint64_t count = --m_refCount;
        if (count == 0)
        {
            delete this;
        }
        return count;
    }

    uint64_t GetRefCount() const { return m_refCount; }

    static uint64_t SafeAcquire(CObject* object)
    {
        return object == nullptr ? 0 : object->Acquire();
    }
    static uint64_t SafeRelease(CObject* object)
    {
        return object == nullptr ? 0 : object->Release();
    }

    // Non-throwing: a failed allocation makes the new expression yield null without running
    // the constructor, which is how creators see exhausted memory.
    static void* operator new(size_t size) noexcept { return Allocator::Allocate(size); }
    static void* operator new[](size_t size) noexcept { return Allocator::Allocate(size); }
    static void operator delete(void* pointer) { Allocator::Deallocate(pointer); }
    static void operator delete[](void* pointer) { Allocator::Deallocate(pointer); }
    // Placement form, so a derived class may construct into storage it obtained itself.
    static void* operator new(size_t, void* where) noexcept { return where; }
    static void operator delete(void*, void*) {}

private:
    uint64_t m_refCount = 0;
};

// Deletes the object with the ordinary delete expression and nulls the owning pointer.
template <class T> void SafeDelete(T*& pointer)
{
    if (pointer != nullptr)
    {
        delete pointer;
        pointer = nullptr;
    }
}

// Deletes the array with the array delete expression and nulls the owning pointer.
template <class T> void SafeDeleteArray(T*& pointer)
{
    if (pointer != nullptr)
    {
        delete[] pointer;
        pointer = nullptr;
    }
}
} // namespace tSTD
