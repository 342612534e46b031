// CGraphicsHeapManager.h: GHAL3D::CGraphicsHeapManager, small blocks of GPU-visible memory
// whose reuse waits until the GPU has finished with them, and GHAL3D::CGraphicsHeapBlock, one
// such block.
//
// The manager lays a graphics heap allocator over a 16 MiB offset space and backs it with
// 4096-byte private resources made on demand and kept locked (the page table): page i backs
// offsets i * 4096 to i * 4096 + 4095. Blocks are allocated with a 4096-byte boundary, so one
// page holds each block whole, and the space fills from the bottom, so a new block lies at
// most one page past the table's end.
//
// A block's user stamps it with the pipeline tag of the last GPU work that touches it. A block
// given back before that tag is sent and complete waits on the busy list: a tree keyed by tag
// whose nodes hold the blocks filed under the tag, most recently added first. When the space
// is exhausted, Allocate runs a reclaim pass over the oldest tag: it waits (spinning on the
// calling thread) until the GPU passes the tag, releases the whole group and tries again; an
// oldest tag that is not sent yet makes it answer 4 (flush first) with nothing changed.
#pragma once

#include <cstdint>

#include "GHAL3D/PipelineTag.h"
#include "GHAL3D/RETVAL.h"
#include "GHAL3D/allocator"
#include "GHAL3D/api/CGraphicsHeapAllocator.h"
#include "GHAL3D/api/CPrivateResource.h"
#include "tSTD/CBinaryTree.h"
#include "tSTD/CLinkedList.h"
#include "tSTD/CObject.h"

namespace GHAL3D
{
class CPrivateResourceManager;
class CGraphicsHeapManager;

class CGraphicsHeapBlock : public tSTD::CObject<CAllocator>
{
public:
    // By the object convention: 1 with block set (tag 0); 8 with block null without storage.
    static RETVAL Create(CGraphicsHeapAllocator::CBlockDesc* descriptor,
                         CGraphicsHeapManager* manager, CGraphicsHeapBlock*& block);
    static void Delete(CGraphicsHeapBlock*& block);

    CGraphicsHeapBlock(CGraphicsHeapAllocator::CBlockDesc* descriptor,
                       CGraphicsHeapManager* manager)
        : m_pManager(manager), m_pDescriptor(descriptor)
    {
    }
    ~CGraphicsHeapBlock() override = default;

    // Returns 1.
    virtual RETVAL Initialize() { return RETVAL_SUCCESS; }

    CGraphicsHeapManager* Manager() const { return m_pManager; }
    CGraphicsHeapAllocator::CBlockDesc* GetBlockDesc() const { return m_pDescriptor; }
    void SetTag(PIPETAG tag) { m_Tag = tag; }
    PIPETAG GetTag() const { return m_Tag; }

    // The offset in the manager's space, its page (offset >> 12) and its place in the page.
    uintptr_t GetOffset() const;
    unsigned int GetPageTableIndex() const;
    unsigned int GetPageOffset() const;
    // The page's graphics or CPU address plus the page offset; null when the page is missing
    // or, for the CPU address, not mapped.
    void* GetGraphicsAddress() const;
    void* GetLinearAddress() const;

private:
    CGraphicsHeapManager* m_pManager;
    CGraphicsHeapAllocator::CBlockDesc* m_pDescriptor; // its address is the offset
    PIPETAG m_Tag = 0;
};

class CGraphicsHeapManager : public tSTD::CObject<CAllocator>
{
public:
    static constexpr unsigned int kPageSize = 4096;
    static constexpr unsigned int kMaxPageCount = 4096;
    static constexpr unsigned int kSpaceSize = kPageSize * kMaxPageCount; // 16 MiB

    typedef tSTD::CLinkedList<CGraphicsHeapBlock*, CAllocator> CBlockList;
    typedef tSTD::CBinaryTree<unsigned long long, CBlockList*, CAllocator> CBusyList;

    // By the object convention: 1 with manager set; otherwise manager null and Initialize's
    // failure (8 without storage).
    static RETVAL Create(CPrivateResourceManager* resourceManager, PRIVATE_RESOURCE_TYPE type,
                         CGraphicsHeapManager*& manager);
    static void Delete(CGraphicsHeapManager*& manager);

    CGraphicsHeapManager(CPrivateResourceManager* resourceManager, PRIVATE_RESOURCE_TYPE type);
    // Releases the allocator, every page, then every block still busy, oldest tag first
    // (without testing the tags: nothing may read the space any more).
    ~CGraphicsHeapManager() override;
    CGraphicsHeapManager(const CGraphicsHeapManager&) = delete;
    CGraphicsHeapManager& operator=(const CGraphicsHeapManager&) = delete;

    // Makes the allocator, page 0 (locked) and the empty busy list: the page-creation result
    // (1); the allocator's or the page's failure unchanged; 16 when page 0 cannot be locked
    // (the page stays in the table); 8 without storage for the busy list; 2 when already
    // initialized.
    virtual RETVAL Initialize();

    // A new block of at least size bytes (at most 4096) aligned to the alignment (a power of
    // two up to 4096). 1 with block set; otherwise block null and no space taken: 0x10000 when
    // the space is exhausted and nothing is busy or a new page cannot be locked or the table is
    // full; 4 when the oldest busy tag is not sent yet (flush, then retry); 2 for a busy list
    // without blocks, for a size or alignment out of range, or without initialization; the
    // failure of the block's or the page's creation as they return it.
    RETVAL Allocate(unsigned int size, unsigned int alignment, CGraphicsHeapBlock*& block);
    // Gives a block back: with its tag sent and complete its space returns at once and block
    // is nulled; otherwise the manager keeps it on the busy list under its tag and block is
    // left as it was (the caller must not use it again). When no storage can be had to file
    // it, the block object is released (block nulled) and its space stays taken until the
    // manager goes.
    void Free(CGraphicsHeapBlock*& block);
    // One reclaim pass over the oldest tag: 1 when the busy list is empty or the oldest group
    // was released; 2 when the oldest node has no block; 4 when its tag is not sent yet;
    // 0x10000 when the wait returned with none of the group's blocks complete (a tag page
    // that cannot be trusted); the blocks that are still busy stay filed under their tag.
    RETVAL FreeBusyList();
    // Files the block under its tag without testing it: 1; 8 without storage (nothing
    // filed); 2 for a null block, a node without list or a manager not initialized.
    RETVAL AddToBusyList(CGraphicsHeapBlock* block);
    // Adds one locked page at the end of the table: the page-creation result; 0x10000 when it
    // cannot be locked (it is released again) or the table is full.
    RETVAL GrowHeap();
    // Lock every page with the write flags, or unlock every page: every page is tried; true
    // only when each one succeeded (true without pages).
    bool Lock();
    bool Unlock();

    CPrivateResourceManager* ResourceManager() const { return m_pResourceManager; }
    CGraphicsHeapAllocator* Allocator() const { return m_pAllocator; }
    PRIVATE_RESOURCE_TYPE GetResourceType() const { return m_ResourceType; }
    unsigned int GetPageCount() const { return m_PageCount; }
    // Entry i of the page table; null beyond the count.
    CPrivateResource* GetPage(unsigned int index) const
    {
        return index < m_PageCount ? m_pPageTable[index] : nullptr;
    }
    const CBusyList* GetBusyList() const { return m_pBusyList; }

private:
    // Sent and complete: the GPU is done with the tag.
    bool IsTagDone(PIPETAG tag) const;
    // Space back to the allocator, block object released.
    void ReleaseBlock(CGraphicsHeapBlock* block);
    // Creates page index and locks it: the creation result; the result with bit 0 cleared
    // and 16 set when the lock fails, the page then in the table.
    RETVAL CreatePage(unsigned int index);

    CPrivateResourceManager* m_pResourceManager;
    CGraphicsHeapAllocator* m_pAllocator = nullptr;
    PRIVATE_RESOURCE_TYPE m_ResourceType;
    CBusyList* m_pBusyList = nullptr;
    unsigned int m_PageCount = 0;
    CPrivateResource* m_pPageTable[kMaxPageCount] = {};
};
} // namespace GHAL3D
