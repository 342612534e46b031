// CResourceStreamManager.h: GHAL3D::CResourceStreamManager, one resource stream: a private
// resource filled front to back by a linear allocator, replaced by a fresh one when full.
//
// Each piece handed out is an offset into the current resource, which stays locked for writing
// while it is current. A full resource is retired: unlocked and handed to the resource
// manager's deferred deletion, which releases it at the next command-buffer exchange, when the
// GPU no longer reads what was written into it. A stream takes no memory until its first
// Allocate.
//
// The linear allocator runs over the addresses 0x80000000 to 0x80000000 + stream size, not
// over the resource's CPU addresses: no piece then has address 0 (the allocator's failure
// value), and alignment is applied to a base aligned to every power of two up to 2^31, so the
// first piece of a fresh resource is at offset 0 whatever its alignment.
#pragma once

#include "GHAL3D/CResource.h"
#include "GHAL3D/RETVAL.h"
#include "GHAL3D/allocator"
#include "GHAL3D/api/CPrivateResource.h"
#include "tSTD/CLinearAllocator.h"
#include "tSTD/CObject.h"

namespace GHAL3D
{
class CPrivateResourceManager;

class CResourceStreamManager : public tSTD::CObject<CAllocator>
{
public:
    // The base of the linear allocator's address range.
    static constexpr uintptr_t kStreamBase = 0x80000000u;

    // The binding mask of a stream's resources by their type: 2 the query buffer, 3 the
    // vertex buffer, 4 the index buffer, 5 the constant buffers of every stage; 0 for others.
    static RESOURCE_BINDING BindingOf(PRIVATE_RESOURCE_TYPE type);

    // A stream of resources of the type and size from the manager, with no current resource:
    // 1, or 8 with out null when storage runs out.
    static RETVAL Create(PRIVATE_RESOURCE_TYPE type, unsigned int size,
                         CPrivateResourceManager* manager, CResourceStreamManager*& out);
    static void Delete(CResourceStreamManager*& p);

    CResourceStreamManager(PRIVATE_RESOURCE_TYPE type, unsigned int size,
                           CPrivateResourceManager* manager)
        : m_pResourceManager(manager), m_Type(type), m_StreamSize(size)
    {
    }
    // Deletes the linear allocator and releases the current resource at once.
    ~CResourceStreamManager() override;

    // Makes the linear allocator over the stream's addresses: 1, or 8.
    RETVAL Initialize();

    // A piece of size bytes at a multiple of alignment: 1 with the resource and the offset of
    // the piece in it. A piece that does not fit the current resource retires it and takes a
    // fresh one; a piece larger than the stream size never fits, and answers 0x40000 (a fresh
    // resource made for it stays current, for the next piece). A refused resource answers the
    // creation's result (0x14 when the front end refused the memory, 2 without global data, 8),
    // a resource without CPU address 2 (it is released again), and a full resource that cannot
    // be deferred 8 (it stays current). On failure resource is null and offset 0.
    RETVAL Allocate(unsigned int size, unsigned int alignment, CPrivateResource*& resource,
                    unsigned int& offset);
    // Allocate, then the size bytes of data (nothing for null data) copied into the piece with
    // the write-combining copy: 1 with the resource, the offset and, in *cpu when not null, the
    // piece's CPU address; Allocate's failures unchanged, and 2 for a resource without CPU
    // address.
    RETVAL AllocateCopy(unsigned int size, unsigned int alignment, const void* data,
                        unsigned char** cpu, CPrivateResource*& resource, unsigned int& offset);
    // Retires the current resource, then makes size the size of every later resource: 1, or
    // 8 with nothing changed when the current resource could not be deferred.
    RETVAL ResizeStream(unsigned int size);
    // Retires the current resource: true when there was one and it went; false otherwise.
    bool FreeStream();
    // Bytes left in the current resource (the whole stream size before the first Allocate
    // and after a retirement).
    unsigned int GetCurrentAvailableSize() const;

    PRIVATE_RESOURCE_TYPE GetType() const { return m_Type; }
    unsigned int GetStreamSize() const { return m_StreamSize; }
    CPrivateResource* GetCurrentResource() const { return m_pCurrentResource; }

private:
    // Unlocks the current resource and hands it to deferred deletion; the space goes back to
    // the allocator. False, with the resource kept, when the resource manager cannot take it.
    bool Retire();

    CPrivateResourceManager* m_pResourceManager;
    PRIVATE_RESOURCE_TYPE m_Type;
    tSTD::CLinearAllocator<CAllocator>* m_pLinearAllocator = nullptr; // owned
    CPrivateResource* m_pCurrentResource = nullptr; // locked for writing while current
    unsigned int m_StreamSize;
};
} // namespace GHAL3D
