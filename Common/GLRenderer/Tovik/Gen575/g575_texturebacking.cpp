// g575_texturebacking.cpp: kernel storage of textures.
#include "Common/GLRenderer/Tovik/Gen575/g575_texturebacking.h"

#include <cstring>

#include "Common/GLRenderer/Tovik/Gen575/g575_kernelobject.h"
#include "Common/GLRenderer/Tovik/Gen575/g575_shared.h"
#include "tSTD/Alloc.h"

namespace
{
G575OrphanNode* Sentinel(GLDTextureRec* texture)
{
    return reinterpret_cast<G575OrphanNode*>(texture->orphanSentinel);
}

uint64_t Address(const void* pointer)
{
    return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(pointer));
}

G575OrphanNode* Node(uint64_t address)
{
    return reinterpret_cast<G575OrphanNode*>(static_cast<uintptr_t>(address));
}

// Releases every node of the orphan list: unlinks it, drops its hold and frees it.
void ReleaseOrphans(GLDSharedRec* shared, GLDTextureRec* texture)
{
    // A head of 0 means the list was never set up, as in a freshly zero-filled record. It becomes
    // a valid empty list here, since the loop below would dereference the head.
    if (texture->orphanHead == 0)
    {
        g575InitOrphanList(texture);
        return;
    }
    // Ends at the sentinel, whose next is 0. The sentinel lies inside the texture record and must
    // never be freed.
    for (G575OrphanNode* node = Node(texture->orphanHead); node->next != 0;
         node = Node(texture->orphanHead))
    {
        texture->orphanHead = node->next;
        // The successor's link has to name the head before the node is freed. After the last node
        // this writes orphanSentinel[1], which leaves the list as g575InitOrphanList makes it.
        Node(node->next)->link = Address(&texture->orphanHead);
        g575DropKernelObjectHold(shared, node->object);
        gfxFreeMem(node, __FILE__, __LINE__);
    }
}
} // namespace

void g575InitOrphanList(GLDTextureRec* texture)
{
    texture->orphanSentinel[0] = 0;
    texture->orphanSentinel[1] = Address(&texture->orphanHead);
    // Head and sentinel hold addresses within the record itself, so a bytewise copy of the record
    // would still point into the old one.
    texture->orphanHead = Address(Sentinel(texture));
}

extern "C" void gldReclaimTexture(GLDSharedRec* shared, GLDTextureRec* texture)
{
    if (texture == nullptr)
    {
        return;
    }
    if (texture->kernelObject != nullptr)
    {
        const bool locked = g575LockShared(shared);
        // The wait comes before the drop because it needs the object that the record's hold keeps
        // alive.
        glrWaitSharedObject(shared, texture->kernelObject);
        g575DropKernelObjectHold(shared, texture->kernelObject);
        texture->mappedHeader = 0; // it belonged to the object just let go of
        g575UnlockShared(shared, locked);
    }
    ReleaseOrphans(shared, texture);
    // Replaces the whole byte: 0x84 becomes 0x03, so the sampling and single-level flags do not
    // survive.
    texture->dirty = kG575TextureDirtyStorage | kG575TextureDirtyAllLevels;
}
