// CGraphicsHeapManager.cpp: the page table, allocation with reclaim, the busy list, and the
// addresses of heap blocks.
#include "GHAL3D/api/CGraphicsHeapManager.h"

#include "GHAL3D/ObjectLifetime.h"
#include "GHAL3D/api/CPrivateResourceManager.h"

namespace GHAL3D
{
// Hands out small blocks of GPU-visible memory and recycles their space once the pipeline tags
// stamped on them have completed. Allocate takes an offset from the allocator, wraps its
// descriptor in a block and, when the offset opens a page not yet in the table, has GrowHeap add
// that page. Free returns the space at once or files the block through AddToBusyList, from where
// FreeBusyList recovers it when a later Allocate finds the space full. Blocks turn their offset
// into an address through the manager's page table, so they need the manager alive. Allocate
// refuses to work until Initialize has made the allocator and busy list.
RETVAL CGraphicsHeapBlock::Create(CGraphicsHeapAllocator::CBlockDesc* descriptor,
                                  CGraphicsHeapManager* manager, CGraphicsHeapBlock*& block)
{
    return CompleteCreate(new CGraphicsHeapBlock(descriptor, manager), block);
}

void CGraphicsHeapBlock::Delete(CGraphicsHeapBlock*& block)
{
    DeleteObject(block);
}

uintptr_t CGraphicsHeapBlock::GetOffset() const
{
    return m_pDescriptor != nullptr ? reinterpret_cast<uintptr_t>(m_pDescriptor->GetAddress()) : 0;
}

unsigned int CGraphicsHeapBlock::GetPageTableIndex() const
{
    // The shift by 12 matches kPageSize (4096): offset 0x2345 gives page 2, and GetPageOffset
    // gives 0x345. Changing the page size means changing both.
    return static_cast<unsigned int>(GetOffset() >> 12);
}

unsigned int CGraphicsHeapBlock::GetPageOffset() const
{
    return static_cast<unsigned int>(GetOffset() & 0xFFF);
}

void* CGraphicsHeapBlock::GetGraphicsAddress() const
{
    // The address is looked up on each call rather than stored; GetPage answers null for an index
    // beyond the count, so an unbacked block yields null instead of a stray address.
    const CPrivateResource* page =
        m_pManager != nullptr ? m_pManager->GetPage(GetPageTableIndex()) : nullptr;
    if (page == nullptr)
    {
        return nullptr;
    }
    return reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(page->GetGraphicsAddress()) +
                                   GetPageOffset());
}

void* CGraphicsHeapBlock::GetLinearAddress() const
{
    const CPrivateResource* page =
        m_pManager != nullptr ? m_pManager->GetPage(GetPageTableIndex()) : nullptr;
    if (page == nullptr || page->GetLinearAddress() == nullptr)
    {
        return nullptr;
    }
    return static_cast<unsigned char*>(page->GetLinearAddress()) + GetPageOffset();
}

RETVAL CGraphicsHeapManager::Create(CPrivateResourceManager* resourceManager,
                                    PRIVATE_RESOURCE_TYPE type, CGraphicsHeapManager*& manager)
{
    return CompleteCreate(new CGraphicsHeapManager(resourceManager, type), manager);
}

void CGraphicsHeapManager::Delete(CGraphicsHeapManager*& manager)
{
    DeleteObject(manager);
}

CGraphicsHeapManager::CGraphicsHeapManager(CPrivateResourceManager* resourceManager,
                                           PRIVATE_RESOURCE_TYPE type)
    : m_pResourceManager(resourceManager), m_ResourceType(type)
{
}

CGraphicsHeapManager::~CGraphicsHeapManager()
{
    // With the allocator gone first, the busy blocks below are deleted as plain objects;
    // ReleaseBlock would call into the deleted allocator.
    CGraphicsHeapAllocator::Delete(m_pAllocator);
    for (unsigned int i = 0; i < m_PageCount; ++i)
    {
        CPrivateResource::Delete(m_pPageTable[i]);
    }
    m_PageCount = 0;
    if (m_pBusyList != nullptr)
    {
        CBlockList* list = nullptr;
        while (m_pBusyList->RemoveSmallest(list))
        {
            if (list == nullptr)
            {
                continue;
            }
            while (!list->IsEmpty())
            {
                // The pointer is copied out before its node is removed, since the list holds the
                // only reference to the block.
                CGraphicsHeapBlock* block = *list->Begin();
                list->Remove(list->Begin());
                CGraphicsHeapBlock::Delete(block);
            }
            delete list;
        }
        tSTD::SafeDelete(m_pBusyList);
    }
    m_pResourceManager = nullptr;
}

RETVAL CGraphicsHeapManager::CreatePage(unsigned int index)
{
    CPrivateResource* page = nullptr;
    const RETVAL result =
        CPrivateResource::Create(m_pResourceManager, m_ResourceType, kPageSize, 0, page, false);
    if (!Succeeded(result))
    {
        return result;
    }
    // The page enters the table before it is locked, so a failed lock still leaves it with an
    // owner: GrowHeap takes it out again, and for page 0 the destructor deletes it.
    m_pPageTable[index] = page;
    m_PageCount = index + 1;
    if (page->Lock(kLockWrite) == nullptr)
    {
        // The success bit is cleared first so that the result cannot read as success and failure
        // together: 1 becomes 16.
        return (result & ~RETVAL_SUCCESS) | RETVAL_OUT_OF_VIDEO_MEMORY;
    }
    return result;
}

RETVAL CGraphicsHeapManager::Initialize()
{
    if (m_pAllocator != nullptr || m_PageCount != 0)
    {
        return RETVAL_UNSUPPORTED; // a second space and page 0 would lose the first
    }
    RETVAL result = CGraphicsHeapAllocator::Create(nullptr, kSpaceSize, m_pAllocator);
    if (!Succeeded(result))
    {
        return result;
    }
    result = CreatePage(0);
    if (!Succeeded(result))
    {
        return result;
    }
    m_pBusyList = new CBusyList;
    if (m_pBusyList == nullptr)
    {
        return RETVAL_OUT_OF_SYSTEM_MEMORY;
    }
    return result;
}

bool CGraphicsHeapManager::IsTagDone(PIPETAG tag) const
{
    // Completion is asked only for a tag already dispatched; the order of the two tests matters.
    return m_pResourceManager->IsTagDispatched(tag) && m_pResourceManager->IsTagComplete(tag);
}

void CGraphicsHeapManager::ReleaseBlock(CGraphicsHeapBlock* block)
{
    // The descriptor is read from the block, so the space goes back before the object is deleted.
    // The parameter is a copy: the caller's own pointer is not nulled here.
    m_pAllocator->Free(block->GetBlockDesc());
    CGraphicsHeapBlock::Delete(block);
}

RETVAL CGraphicsHeapManager::Allocate(unsigned int size, unsigned int alignment,
                                      CGraphicsHeapBlock*& block)
{
    block = nullptr;
    if (m_pAllocator == nullptr || m_pBusyList == nullptr || m_pResourceManager == nullptr)
    {
        return RETVAL_UNSUPPORTED;
    }
    // A larger block or alignment could reach into a page that is never created.
    if (size > kPageSize || alignment == 0 || alignment > kPageSize ||
        (alignment & (alignment - 1)) != 0)
    {
        return RETVAL_UNSUPPORTED;
    }
    CGraphicsHeapAllocator::CBlockDesc* descriptor = nullptr;
    // The loop ends because a reclaim pass reports success here only after removing a group or
    // releasing at least one block, and an empty busy list returns the allocator's failure.
    for (;;)
    {
        const RETVAL result = m_pAllocator->Allocate(size, alignment, kPageSize, descriptor);
        if (Succeeded(result))
        {
            break;
        }
        if ((result & RETVAL_HEAP_FULL) == 0 || m_pBusyList->IsEmpty())
        {
            return result;
        }
        const RETVAL reclaimed = FreeBusyList();
        if (reclaimed != RETVAL_SUCCESS)
        {
            return reclaimed;
        }
    }

    RETVAL result = CGraphicsHeapBlock::Create(descriptor, this, block);
    if (!Succeeded(result))
    {
        // No block took the descriptor over, so its space must be returned here or it would stay
        // taken.
        m_pAllocator->Free(descriptor);
        return result;
    }
    // Example: with three pages in the table, offset 0x2F00 lies in page 2 and is already backed,
    // while offset 0x3000 lies in page 3, equal to the count, and makes the table grow.
    const unsigned int page = block->GetPageTableIndex();
    if (page < m_PageCount)
    {
        return RETVAL_SUCCESS;
    }
    // The block starts the page after the table's last.
    if (page != m_PageCount)
    {
        result = RETVAL_UNSUPPORTED;
    }
    else
    {
        result = GrowHeap();
    }
    if (!Succeeded(result))
    {
        // Deleting the block object does not return its space, hence the separate Free of the
        // descriptor.
        CGraphicsHeapBlock::Delete(block);
        m_pAllocator->Free(descriptor);
        return result;
    }
    return RETVAL_SUCCESS;
}

RETVAL CGraphicsHeapManager::GrowHeap()
{
    if (m_PageCount >= kMaxPageCount)
    {
        return RETVAL_HEAP_FULL;
    }
    // Kept because CreatePage raises m_PageCount to index + 1 even when the lock then fails; the
    // old count is restored from it.
    const unsigned int index = m_PageCount;
    const RETVAL result = CreatePage(index);
    // A null entry means creation itself failed, and that result is passed on unchanged.
    if (!Succeeded(result) && m_pPageTable[index] != nullptr)
    {
        // Created but not locked: out of the table again.
        CPrivateResource::Delete(m_pPageTable[index]);
        m_PageCount = index;
        return RETVAL_HEAP_FULL;
    }
    return result;
}

void CGraphicsHeapManager::Free(CGraphicsHeapBlock*& block)
{
    if (block == nullptr)
    {
        return;
    }
    if (m_pAllocator == nullptr || m_pResourceManager == nullptr)
    {
        CGraphicsHeapBlock::Delete(block);
        return;
    }
    if (IsTagDone(block->GetTag()))
    {
        ReleaseBlock(block);
        block = nullptr;
        return;
    }
    // On success the busy list owns the block although the caller's pointer still holds it.
    if (AddToBusyList(block) != RETVAL_SUCCESS)
    {
        // The GPU may still use the space: it stays taken, and only the object goes.
        CGraphicsHeapBlock::Delete(block);
    }
}

RETVAL CGraphicsHeapManager::AddToBusyList(CGraphicsHeapBlock* block)
{
    if (block == nullptr || m_pBusyList == nullptr)
    {
        return RETVAL_UNSUPPORTED;
    }
    const PIPETAG tag = block->GetTag();
    CBlockList* list = nullptr;
    bool made = false;
    if (m_pBusyList->Find(tag, list))
    {
        if (list == nullptr)
        {
            return RETVAL_UNSUPPORTED;
        }
    }
    else
    {
        list = new CBlockList;
        if (list == nullptr)
        {
            return RETVAL_OUT_OF_SYSTEM_MEMORY;
        }
        if (!m_pBusyList->Insert(tag, list))
        {
            delete list;
            return RETVAL_OUT_OF_SYSTEM_MEMORY;
        }
        made = true;
    }
    if (!list->Add(block))
    {
        // A node made for this block must not stay behind empty: FreeBusyList answers
        // RETVAL_UNSUPPORTED for an empty group, which would stop reclaiming at that tag.
        if (made)
        {
            m_pBusyList->Remove(tag);
            delete list;
        }
        return RETVAL_OUT_OF_SYSTEM_MEMORY;
    }
    return RETVAL_SUCCESS;
}

RETVAL CGraphicsHeapManager::FreeBusyList()
{
    if (m_pBusyList == nullptr || m_pBusyList->IsEmpty())
    {
        return RETVAL_SUCCESS;
    }
    unsigned long long key = 0;
    CBlockList* list = nullptr;
    m_pBusyList->GetSmallest(key, list);
    if (list == nullptr || list->IsEmpty() || *list->Begin() == nullptr)
    {
        return RETVAL_UNSUPPORTED;
    }
    const PIPETAG tag = (*list->Begin())->GetTag();
    // Checked before the wait, because a tag that was never sent cannot complete; the caller has
    // to flush first.
    if (!m_pResourceManager->IsTagDispatched(tag))
    {
        return RETVAL_FLUSH;
    }
    // A wait that could not trust the tag page (2) brings nothing back: the group keeps its
    // blocks under its tag.
    if (!Succeeded(m_pResourceManager->WaitOnTagComplete(tag)))
    {
        return RETVAL_HEAP_FULL;
    }

    // One walk over the group, front first. A block the GPU has not passed yet keeps its
    // place in the group, so it is seen once in this pass and stays filed under its tag.
    unsigned int released = 0;
    CBlockList::CIterator position = list->Begin();
    while (position != list->End())
    {
        // The successor is taken before the current node can be removed.
        CBlockList::CIterator next = position;
        ++next;
        CGraphicsHeapBlock* block = *position;
        if (block == nullptr)
        {
            list->Remove(position);
        }
        else if (IsTagDone(block->GetTag()))
        {
            list->Remove(position);
            ReleaseBlock(block);
            ++released;
        }
        position = next;
    }
    if (list->IsEmpty())
    {
        m_pBusyList->RemoveSmallest(list);
        delete list;
        return RETVAL_SUCCESS;
    }
    // Reporting success with nothing released would send Allocate round its loop again with no
    // space gained.
    return released != 0 ? RETVAL_SUCCESS : RETVAL_HEAP_FULL;
}

bool CGraphicsHeapManager::Lock()
{
    bool locked = true;
    for (unsigned int i = 0; i < m_PageCount; ++i)
    {
        // A failure is remembered but does not stop the walk, so the remaining pages are still
        // locked.
        if (m_pPageTable[i] == nullptr || m_pPageTable[i]->Lock(kLockWrite) == nullptr)
        {
            locked = false;
        }
    }
    return locked;
}

bool CGraphicsHeapManager::Unlock()
{
    bool unlocked = true;
    for (unsigned int i = 0; i < m_PageCount; ++i)
    {
        if (m_pPageTable[i] == nullptr || !m_pPageTable[i]->Unlock())
        {
            unlocked = false;
        }
    }
    return unlocked;
}
} // namespace GHAL3D
